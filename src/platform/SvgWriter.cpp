/*
 * Plays a metafile into a fresh SvgCanvas, which collects the shapes as text; the file form writes
 * that same string through WriteFileReplacing.
 */
#include "platform/SvgWriter.h"

#include "platform/ReplacingFile.h"
#include "platform/SvgCanvas.h"

namespace platform {

std::string MetafileToSvg(const Metafile& picture, Size size, PlayFit fit) {
  SvgCanvas canvas(size);
  picture.PlayInto(canvas, Rect{0, 0, size.width, size.height}, fit);
  return canvas.Document();
}

bool WriteSvg(const std::string& path, const Metafile& picture, Size size, PlayFit fit) {
  return WriteFileReplacing(path, MetafileToSvg(picture, size, fit));
}

}  // namespace platform
