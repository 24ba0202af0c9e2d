// Jobs shared in pieces with a kept helper: each piece of each job runs
// exactly once and the job is complete when Run returns, whether the helper
// is spinning for the next job, asleep after a pause, or absent.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "numerics/SharedWork.h"

namespace {

TEST(PieceSharingTest, RunsEveryPieceOnceBeforeReturning) {
  for (bool withHelper : {false, true}) {
    SCOPED_TRACE(withHelper);
    PieceSharing sharing(withHelper);
    std::vector<std::atomic<int>> runs(700);
    for (int job = 0; job < 300; ++job) {
      // Counts from one piece to many; now and then a pause long enough for
      // the helper to fall asleep, and a piece slow enough for it to join.
      const int count = job % 7 == 0 ? 1 : 1 + job * 37 % 700;
      if (job % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      for (int p = 0; p < count; ++p) runs[static_cast<std::size_t>(p)].store(0);
      sharing.Run(count, [&](int p) {
        if (p == 0 && job % 10 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
        runs[static_cast<std::size_t>(p)].fetch_add(1);
      });
      for (int p = 0; p < count; ++p)
        ASSERT_EQ(runs[static_cast<std::size_t>(p)].load(), 1) << "job " << job << " piece " << p;
    }
  }
}

// With a helper, pieces do run on a second thread (the point of it) when
// the caller is held up long enough for the helper to take some.
TEST(PieceSharingTest, TheHelperTakesPieces) {
  PieceSharing sharing(true);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  for (int job = 0; job < 20 && elsewhere.load() == 0; ++job)
    sharing.Run(8, [&](int) {
      if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  EXPECT_GT(elsewhere.load(), 0);
}

}  // namespace
