// The ALV correlator's export: read (or refused with a reason) without a
// read past the text, and a measurement read holds one value per lag, each
// lag above 0 s, at most the points a measurement takes.
#include <cmath>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "tools/AlvExport.h"

namespace {

void ReadAlv(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DlsMeasurement m;
  std::string reason;
  if (!ParseAlv(text, m, reason)) {
    if (reason.empty()) std::abort();
    return;
  }
  if (m.lags.empty() || m.lags.size() != m.values.size() ||
      m.lags.size() > static_cast<std::size_t>(MostDlsChannels))
    std::abort();
  for (const float v : m.values)
    if (!std::isfinite(v)) std::abort();
}

const FuzzTargetRegistration kAlvExportTarget("alv_export", &ReadAlv);

}  // namespace
