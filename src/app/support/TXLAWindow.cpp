/*
 * Implements the window's title and caption, which is stored until a host exists.
 */
#include "app/support/TXLAWindow.h"

#include <utility>

TXLAWindow::TXLAWindow(std::string title) : title_(std::move(title)) {}

TXLAWindow::~TXLAWindow() = default;

void TXLAWindow::ShowCaption(const std::string& caption) {
  if (host_)
    host_->SetTitle(caption);
  else
    captionBeforeCreate_ = caption;
}
