/*
 * Draws a print request through its paint callback into a raster image, then scales that image
 * onto the page. PaintPage accepts any painter; WritePagePdf gives it one that writes a PDF into
 * memory. The destination is opened before any drawing, so an unusable path fails early, and it is
 * committed only once the PDF is complete.
 */
#include "platform/qt/PagePrinting.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <string_view>

#include "platform/ReplacingFile.h"
#include "platform/qt/QtText.h"
#include "platform/qt/RasterCanvas.h"

namespace platform::qt {

void PaintPage(const PrintRequest& request, QPainter& painter, const QRect& page) {
  // An empty or negative area counts as one unit, which keeps the divisions below defined.
  const int w = std::max(1, request.area.width), h = std::max(1, request.area.height);
  const double scale =
      std::min(static_cast<double>(page.width()) / w, static_cast<double>(page.height()) / h);
  // An area of 400 x 300 on a page of 1000 x 1500 has scale min(2.5, 5) = 2.5 and an image of 1000
  // x 750. At scale 6 the image stops at 3 and is enlarged when drawn; below 1 it is made at full
  // size and shrunk.
  const double raster = std::clamp(scale, 1.0, 3.0);
  const int iw = static_cast<int>(w * raster), ih = static_cast<int>(h * raster);
  RasterCanvas canvas(iw, ih, kWhite);
  // The callback draws in the area's own units, whatever raster was chosen.
  canvas.SetMapMode(MapMode::Isotropic);
  canvas.SetWindowExtent({w, h});
  canvas.SetViewportExtent({iw, ih});
  if (request.paint) request.paint(canvas);
  const QRect target(page.left(), page.top(), static_cast<int>(w * scale),
                     static_cast<int>(h * scale));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(target, canvas.Image());
}

bool WritePagePdf(const PrintRequest& request, const std::string& path, std::string* why) {
  // The page is made in memory and written through a fresh temporary that
  // is renamed over the name: a link planted there is not written through,
  // and a FIFO there is refused instead of waited on.
  ReplacingFile file;
  if (!file.Open(path)) {
    if (why != nullptr) *why = file.Why();
    return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(ToQString(request.title));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(request.area.width > request.area.height ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
    writer.setResolution(150);
    QPainter painter;
    if (!painter.begin(&writer)) {
      if (why != nullptr) *why = "the page could not be drawn";
      return false;
    }
    // Read after size, orientation and resolution are set, because the page's pixel dimensions
    // depend on all three.
    const QRect page(0, 0, writer.width(), writer.height());
    PaintPage(request, painter, page);
    if (!painter.end()) {
      if (why != nullptr) *why = "the page could not be drawn";
      return false;
    }
  }
  if (file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) &&
      file.Commit())
    return true;
  if (why != nullptr) *why = file.Why();
  return false;
}

}  // namespace platform::qt
