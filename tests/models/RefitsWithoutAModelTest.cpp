// A refit of an error projection or an rmsd map none of whose points had a
// model comes back as FailedEvaluationValue. That is no rmsd: it lies on
// no side of a critical level or contour, is written as no row of a map,
// and decides no limit. Each road runs over an analytic surface that has
// no model over part of its range, where the true limit or contour lies
// partly inside that part.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "models/ErrorProjections.h"
#include "models/ModelsTestSupport.h"
#include "models/NelderMead.h"
#include "models/ParameterPacking.h"
#include "state/ParameterVector.h"

namespace models_refits_without_a_model {

namespace {

enum class Road { ProjectionS, ProjectionM, GridSM, GridS1S2, ContourS1S2, TableK };

struct RoadCase {
  const char* name;
  Road road;
};
void PrintTo(const RoadCase& c, std::ostream* out) {
  *out << c.name;
}

// 1 + ((v - centre)/width)^2 along the held value of a projection: the
// critical rmsd 2 is reached at centre -+ width, the lower one inside the
// values without a model (below noModelBelow).
struct ProjectionSurface {
  int slot;
  float centre, width, step, noModelBelow;
};
constexpr ProjectionSurface kSurfaceS{5, 4.0f, 0.5f, 0.1f, 3.7f};
constexpr ProjectionSurface kSurfaceM{1, 50000.0f, 5000.0f, 1000.0f, 47000.0f};

class RefitsWithoutAModel : public ModelsTest, public ::testing::WithParamInterface<RoadCase> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    SetUpVelocityFitCell(2, 0.01, 1500.0, 50000.0f);
    ModelParametersRecord& m = ModelParameters;
    m.ComponentOn = {0, 1, 1, 0, 0};
    m.SedCoefficient = {0, 4.0f, 6.0f, 0, 0};
    m.MassOrD = {0, 50000.0f, 90000.0f, 0, 0};
    m.Concentration = {0, 1.0f, 0.1f, 0, 0};
    m.ConcentrationFitted = {0, 1, 1, 0, 0};
    DeriveFitModeFlags();
    PackParameterVector();
  }
  void TearDown() override {
    ContourRefit = SimplexWithRestarts;
    ModelsTest::TearDown();
  }
  // A refit by the surface at the held slots, with no model where
  // noModel says.
  static void Refit(std::function<float()> surface, std::function<bool()> noModel) {
    ContourRefit = [surface = std::move(surface),
                    noModel = std::move(noModel)](platform::WindowHandle) {
      return noModel() ? FailedEvaluationValue : surface();
    };
  }
  // Every rmsd written, and the count of points the map walked with none.
  static void ExpectOnlyPointsWithAModel(const std::vector<std::vector<float>>& rows,
                                         const ContourMapOutcome& outcome, int rowsWithModel,
                                         int withoutModel) {
    EXPECT_EQ(outcome.rows, rowsWithModel);
    ASSERT_EQ(static_cast<int>(rows.size()), rowsWithModel);
    for (const auto& row : rows) EXPECT_LT(row.back(), 1e3f);
    EXPECT_EQ(outcome.noModel, withoutModel);
    EXPECT_FALSE(outcome.refused);
    EXPECT_FALSE(outcome.interrupted);
  }
  ScratchFolder folder_;
};

TEST_P(RefitsWithoutAModel, DecideNothingAndAreSaidAsSuch) {
  const Road road = GetParam().road;
  const std::string path = folder_.File("map.dat");
  switch (road) {
    case Road::ProjectionS:
    case Road::ProjectionM: {
      const ProjectionSurface& p = road == Road::ProjectionS ? kSurfaceS : kSurfaceM;
      Refit(
          [&p] {
            const float u = (ParameterVector[p.slot] - p.centre) / p.width;
            return 1.0f + u * u;
          },
          [&p] { return ParameterVector[p.slot] < p.noModelBelow; });
      ParameterVector[p.slot] = p.centre;
      UnpackParameterVector();
      std::optional<float> lower, upper;
      ProjectionNoModel noModel;
      const ProjectionResult result =
          road == Road::ProjectionS
              ? ErrorProjectionS(nullptr, p.step, 2.0f, lower, upper, &noModel)
              : ErrorProjectionM(nullptr, p.step, 2.0f, lower, upper, &noModel);
      EXPECT_EQ(result, ProjectionResult::NotFound);
      EXPECT_FALSE(lower) << *lower;
      ASSERT_TRUE(noModel.below);
      EXPECT_LT(*noModel.below, p.noModelBelow);
      ASSERT_TRUE(upper);
      EXPECT_NEAR(*upper, p.centre + p.width, 0.01f * p.width);
      EXPECT_FALSE(noModel.above);
      FitControl.MassInsteadOfD = true;
      const std::string summary = road == Road::ProjectionS
                                      ? ProjectionSummaryS(p.centre, lower, upper, 2.0f, noModel)
                                      : ProjectionSummaryM(p.centre, lower, upper, 2.0f, noModel);
      EXPECT_NE(summary.find("[no model at "), std::string::npos) << summary;
      break;
    }
    case Road::GridSM:
    case Road::GridS1S2: {
      // x = s: 1, 2, 3; y = 10, 20, 30, 40, without a model from 30.
      const int y = road == Road::GridSM ? 1 : 6;
      Refit([y] { return ParameterVector[5] + ParameterVector[y] * 0.01f; },
            [y] { return ParameterVector[y] > 25.0f; });
      const ContourMapOutcome outcome =
          road == Road::GridSM ? ContourMapSM(nullptr, path, 1, 3, 1, 10, 40, 10, 0, 1, 10)
                               : ContourMapS1S2(nullptr, path, 1, 3, 1, 10, 40, 10, 0, 1, 10);
      const auto rows = ReadNumberRows(path);
      ExpectOnlyPointsWithAModel(rows, outcome, 6, 6);
      for (const auto& row : rows) EXPECT_LT(row[1], 25.0f);
      break;
    }
    case Road::ContourS1S2: {
      // The level 5 of 1 + distance squared from (5, 5) is the circle of
      // radius 2, which leaves the values with a model below s1 = 3.6: the
      // walk follows it from its start until it meets them.
      Refit(
          [] {
            const float dx = ParameterVector[5] - 5.0f, dy = ParameterVector[6] - 5.0f;
            return 1.0f + dx * dx + dy * dy;
          },
          [] { return ParameterVector[5] < 3.6f; });
      const ContourMapOutcome outcome =
          ContourMapS1S2(nullptr, path, 0, 10, 0.5f, 0, 10, 0.5f, 5.0f, 5, 5);
      EXPECT_EQ(outcome.noModel, 1);
      EXPECT_FALSE(outcome.refused);
      const auto points = ReadNumberRows(path);
      EXPECT_GE(points.size(), 2u);
      for (const auto& point : points)
        EXPECT_NEAR(std::hypot(point[0] - 5.0f, point[1] - 5.0f), 2.0f, 0.3f)
            << point[0] << " " << point[1];
      break;
    }
    case Road::TableK: {
      SelectModelKind(ModelKind::MonomerDimer);
      PackParameterVector();
      Refit([] { return ParameterVector[3] * 0.001f; }, [] { return ParameterVector[3] > 4.2f; });
      const ContourMapOutcome outcome = ContourMapK(nullptr, path, 3.0f, 5.2f, 0.5f);
      ExpectOnlyPointsWithAModel(ReadNumberRows(path), outcome, 3, 2);
      EXPECT_NEAR(outcome.noModelX, 4.5f, 1e-5f);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoad, RefitsWithoutAModel,
    ::testing::Values(RoadCase{"ProjectionS", Road::ProjectionS},
                      RoadCase{"ProjectionM", Road::ProjectionM}, RoadCase{"GridSM", Road::GridSM},
                      RoadCase{"GridS1S2", Road::GridS1S2},
                      RoadCase{"ContourS1S2", Road::ContourS1S2}, RoadCase{"TableK", Road::TableK}),
    [](const ::testing::TestParamInfo<RoadCase>& c) { return std::string(c.param.name); });

}  // namespace

}  // namespace models_refits_without_a_model
