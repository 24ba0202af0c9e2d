/*
 * Checks that a stored fingerprint recognises the scan set it was taken from and rejects one that
 * has changed. FingerprintScans builds the set, Stored() takes the fingerprint, and a test then
 * alters the set or builds another before asking Matches(). The comparison rests on the scan
 * count, fields of the first header, the point counts and one signal value per scan near a shared
 * middle index. Changes elsewhere therefore go unnoticed, and the tests pin down that limit as
 * well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/DataFingerprint.h"

namespace {

// A scan set held in the arrays the fingerprint reads: scan i has
// counts[i-1] points with the signal 0.5 + 0.001 k at point k.
struct FingerprintScans {
  // The counts start at index 0 and the scan arrays at 1, hence the i - 1 below. A count of 0
  // gives a scan with an empty signal array.
  explicit FingerprintScans(const std::vector<int>& counts) {
    const int n = static_cast<int>(counts.size());
    headers.Resize(1, n);
    pointCounts.Resize(1, n);
    signals.Resize(1, n);
    for (int i = 1; i <= n; ++i) {
      pointCounts[i] = counts[static_cast<std::size_t>(i - 1)];
      signals[i].Resize(1, pointCounts[i]);
      // Neighbouring points differ by 0.001, so the value shows which index was read: point 400
      // holds 0.9.
      for (int k = 1; k <= pointCounts[i]; ++k) signals[i][k] = 0.5f + 0.001f * k;
      headers[i].DataType = 'P';
      headers[i].Cell = 2;
      headers[i].Temperature = 20.0f;
      headers[i].Rpm = 50000.0f;
      headers[i].Time = 600.0 * i;
      headers[i].RecordedTime = 600.0 * i;
      headers[i].Wavelength = 660.0f;
    }
  }
  int count() const { return pointCounts.hi(); }
  CSVDataFingerPrint Stored() const {
    CSVDataFingerPrint f;
    f.Store(count(), headers, pointCounts, signals);
    return f;
  }
  // Counts and signals go in as pointers because Matches also accepts null for either and then
  // skips that comparison.
  bool Matches(const CSVDataFingerPrint& f) const {
    return f.Matches(count(), headers, &pointCounts, &signals);
  }
  OneBasedArray<ScanHeader> headers;
  OneBasedArray<int> pointCounts;
  ScanArrays signals;
};

TEST(DataFingerprintTest, MiddleIndexIsHalfTheLongestScanAtLeastOne) {
  struct Case {
    std::vector<int> counts;
    int middle;
  };
  // Half is rounded down and raised to 1 if needed: 801 / 2 = 400, 3 / 2 = 1, while 1 / 2 = 0
  // becomes 1. The longest scan counts wherever it stands in the list.
  const Case cases[] = {{{800, 801, 799}, 400}, {{1}, 1}, {{3}, 1}, {{4, 2}, 2}, {{0}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts.front());
    EXPECT_EQ(FingerprintScans(c.counts).Stored().MiddleIndex(), c.middle);
  }
}

TEST(DataFingerprintTest, EmptyFingerprintMatchesNothing) {
  const FingerprintScans s({10, 10});
  const CSVDataFingerPrint empty;
  EXPECT_EQ(empty.count(), 0);
  EXPECT_FALSE(s.Matches(empty));
  // Zero scans against zero stored scans agree in number, yet an empty fingerprint must still not
  // match.
  EXPECT_FALSE(empty.Matches(0, s.headers, nullptr, nullptr));
}

TEST(DataFingerprintTest, UnchangedDataMatchAndEachRecordedChangeBreaksTheMatch) {
  struct Case {
    const char* what;
    std::function<void(FingerprintScans&)> change;
    bool matches;
  };
  // The longest scan has 801 points, so index 400 is the recorded one and 401 is not. The point
  // count case leaves that maximum alone, so only the count itself differs. Header changes are
  // made to scan 1, the one whose header is recorded.
  const Case cases[] = {
      {"nothing", [](FingerprintScans&) {}, true},
      {"middle value + 2e-6", [](FingerprintScans& s) { s.signals[2][400] += 2e-6f; }, false},
      {"middle value - 2e-6", [](FingerprintScans& s) { s.signals[1][400] -= 2e-6f; }, false},
      {"value elsewhere", [](FingerprintScans& s) { s.signals[2][401] += 1.0f; }, true},
      {"point count", [](FingerprintScans& s) { s.pointCounts[3] = 798; }, false},
      {"time (times from omega2t)", [](FingerprintScans& s) { s.headers[1].Time = 612.5; }, false},
      {"recorded time", [](FingerprintScans& s) { s.headers[1].RecordedTime = 1.0; }, false},
      {"data type", [](FingerprintScans& s) { s.headers[1].DataType = 'R'; }, false},
      {"cell", [](FingerprintScans& s) { s.headers[1].Cell = 3; }, false},
      {"temperature", [](FingerprintScans& s) { s.headers[1].Temperature = 20.1f; }, false},
      {"rpm", [](FingerprintScans& s) { s.headers[1].Rpm = 45000.0f; }, false},
      {"wavelength", [](FingerprintScans& s) { s.headers[1].Wavelength = 280.0f; }, false},
      {"omega2t (not recorded)", [](FingerprintScans& s) { s.headers[1].Omega2t = 5.0; }, true},
      {"description (not recorded)", [](FingerprintScans& s) { s.headers[1].Description = "x"; },
       true},
      {"second scan's time (not recorded)", [](FingerprintScans& s) { s.headers[2].Time = 1.0; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh set for each case keeps the changes from adding up. The fingerprint is taken before
    // the change and must hold its own copies, or it would change along with the data.
    FingerprintScans s({800, 801, 799});
    const CSVDataFingerPrint f = s.Stored();
    c.change(s);
    EXPECT_EQ(s.Matches(f), c.matches);
  }
}

TEST(DataFingerprintTest, WithoutCountsAndSignalsOnlyScanCountAndHeaderAreCompared) {
  FingerprintScans s({800, 801, 799});
  const CSVDataFingerPrint f = s.Stored();
  // Both edits hit recorded values, the count of scan 1 and its signal at the middle index, and
  // would break the match if the arrays were passed.
  s.pointCounts[1] = 5;
  s.signals[1][400] = 99.0f;
  EXPECT_TRUE(f.Matches(3, s.headers, nullptr, nullptr));
  EXPECT_FALSE(f.Matches(2, s.headers, nullptr, nullptr));
  s.headers[1].Rpm = 1.0f;
  EXPECT_FALSE(f.Matches(3, s.headers, nullptr, nullptr));
}

TEST(DataFingerprintTest, StoringAgainReplacesTheEarlierSignature) {
  const FingerprintScans a({800, 801, 799});
  const FingerprintScans b({20});
  CSVDataFingerPrint f = a.Stored();
  // Going from three scans to one shows that nothing of the longer signature is left: the count is
  // 1 and the middle index is 20 / 2 = 10.
  f.Store(b.count(), b.headers, b.pointCounts, b.signals);
  EXPECT_EQ(f.count(), 1);
  EXPECT_EQ(f.MiddleIndex(), 10);
  EXPECT_TRUE(b.Matches(f));
  EXPECT_FALSE(a.Matches(f));
}

// A scan shorter than half the longest one has no point at the middle index:
// its last point stands in, and nothing beyond its end is ever read.
TEST(DataFingerprintTest, ShortScanIsRecordedAtItsLastPoint) {
  // The recorded index is the smaller of the middle index and the scan's point count: 400, 100 and
  // 0. An index of 0 means the scan has no value to compare, and the set must still match itself.
  FingerprintScans s({800, 100, 0});
  const CSVDataFingerPrint f = s.Stored();
  EXPECT_EQ(f.MiddleIndex(), 400);
  EXPECT_EQ(f.RecordedIndex(1), 400);
  EXPECT_EQ(f.RecordedIndex(2), 100);
  EXPECT_EQ(f.RecordedIndex(3), 0);
  EXPECT_TRUE(s.Matches(f));

  FingerprintScans changed({800, 100, 0});
  changed.signals[2][100] += 1e-3f;
  EXPECT_FALSE(changed.Matches(f));

  // The short scan lost points but the counts are not handed over: its
  // signal array no longer reaches the recorded point.
  FingerprintScans shortened({800, 60, 0});
  // With null counts the shorter scan cannot be noticed by its count. The recorded index 100 lies
  // beyond its 60 points, so Matches must answer false without reading there.
  EXPECT_FALSE(f.Matches(3, shortened.headers, nullptr, &shortened.signals));
}

}  // namespace
