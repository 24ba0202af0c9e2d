// A change of the model kind outside the model door while a command runs is
// said on standard error, naming both kinds (where nothing read the count,
// it was only counted): a build with assertions says it before it stops, a
// release build says the first and goes on. tests/CMakeLists.txt builds
// this file a second time beside the model selection compiled without
// assertions, so that the release branch runs wherever the tests run.
#include <gtest/gtest.h>

#include <string>

#include "state/ModelSelection.h"

namespace {

#ifdef NDEBUG
constexpr bool kModelDoorAsserts = false;
#else
constexpr bool kModelDoorAsserts = true;
#endif

}  // namespace

TEST(ModelDoorStderrTest, AChangeOutsideTheDoorIsSaidOnStderrOnce) {
  const ModelKind kept = ModelSelection.Kind;
  SelectModelKind(ModelKind::ContinuousCS);
  const auto strayChanges = [] {
    const UserCommandScope command;
    SelectModelKind(ModelKind::MonomerDimer);
    SelectModelKind(ModelKind::ContinuousCS);
  };
  const char* said = "the model kind changed from 24 to 9 outside the model door";
  if (kModelDoorAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(strayChanges(), said);
  } else {
    testing::internal::CaptureStderr();
    strayChanges();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find("outside the model door"), err.rfind("outside the model door")) << err;
    // It went on: the kind is the last one set.
    EXPECT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  }
  SelectModelKind(kept);
}
