/*
 * Copies the global slots, fit flags and floated settings at construction; callers must ask for
 * them back, since the destructor's body only clears the abort flag.
 */
#include "models/RefitSearchStart.h"

#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"

RefitSearchStart::RefitSearchStart()
    : values_(ParameterVector), flags_(ParameterFitted), settings_(SaveFloatingSettings()) {}

RefitSearchStart::~RefitSearchStart() {
  ComputationAbort = false;
}

void RefitSearchStart::RestoreValues() const {
  ParameterVector = values_;
  RestoreFloatingSettings(settings_);
  UnpackParameterVector();
}

void RefitSearchStart::GiveBack(platform::WindowHandle window) const {
  // Flags and values return before the save, which rewrites the stored analysis from them.
  ParameterFitted = flags_;
  RestoreValues();
  TmpSaveBestParams(window, false);
}
