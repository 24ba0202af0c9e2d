#include "data/DataGeneration.h"

#include <algorithm>
#include <bit>

#include "data/ScanDataSet.h"
#include "state/DistributionShown.h"

namespace {

// The contents a generation was last read with; unknown for a generation
// not read yet (a new set).
struct ContentsRead {
  std::uint64_t generation = 0;
  std::uint64_t digest = 0;
  bool known = false;
};

ContentsRead LastRead;

// FNV-1a over 64-bit words: every value of the contents takes part, so a
// change of one point anywhere is seen.
class ContentsDigest {
 public:
  void Add(std::uint64_t word) {
    value_ ^= word;
    value_ *= 0x100000001b3ULL;
  }
  void Add(float v) { Add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
  void Add(double v) { Add(std::bit_cast<std::uint64_t>(v)); }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// What the models read of the loaded scans: their radii and signals, and
// the times and speed in their headers.
std::uint64_t DigestOfContents() {
  const auto& d = ScanDataSet;
  ContentsDigest digest;
  digest.Add(static_cast<std::uint64_t>(std::max(d.NFILES, 0)));
  for (int i = 1; i <= d.NFILES; ++i) {
    if (i > d.ScanPointCount.hi() || i > d.ScanRadius.hi() || i > d.ScanSignal.hi() ||
        i > d.ScanHeaders.hi())
      break;
    const int n = std::min({d.ScanPointCount[i], d.ScanRadius[i].hi(), d.ScanSignal[i].hi()});
    digest.Add(static_cast<std::uint64_t>(std::max(n, 0)));
    for (int k = 1; k <= n; ++k) {
      digest.Add(d.ScanRadius[i][k]);
      digest.Add(d.ScanSignal[i][k]);
    }
    const ScanHeader& h = d.ScanHeaders[i];
    digest.Add(h.Time);
    digest.Add(h.Omega2t);
    digest.Add(h.Rpm);
  }
  return digest.Value();
}

}  // namespace

std::uint64_t DataGenerationNow() {
  auto& d = ScanDataSet;
  const std::uint64_t now = DigestOfContents();
  if (LastRead.known && LastRead.generation == d.Generation && LastRead.digest != now) {
    ++d.Generation;
    d.DataChanged = true;
    DistributionShown = false;
  }
  LastRead = {d.Generation, now, true};
  return d.Generation;
}

void KeepDataGeneration(std::uint64_t before) {
  if (ScanDataSet.Generation != before) return;
  LastRead = {before, DigestOfContents(), true};
}
