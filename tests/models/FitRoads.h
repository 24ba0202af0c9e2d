#pragma once
// The optimisers a discrete fit can take, annealing's follow-ups included,
// for tables that run one fit on each road and read what its note says.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "state/ModelParameters.h"
#include "state/FitControl.h"

enum class FitRoad {
  Simplex,
  LevenbergMarquardt,
  Annealing,
  AnnealingThenLM,
  AnnealingThenSimplex
};

inline const char* FitRoadName(FitRoad road) {
  switch (road) {
    case FitRoad::Simplex:
      return "Simplex";
    case FitRoad::LevenbergMarquardt:
      return "LevenbergMarquardt";
    case FitRoad::Annealing:
      return "Annealing";
    case FitRoad::AnnealingThenLM:
      return "AnnealingThenLM";
    case FitRoad::AnnealingThenSimplex:
      return "AnnealingThenSimplex";
  }
  return "";
}

// Every road, each case named after it, for INSTANTIATE_TEST_SUITE_P.
inline auto EveryFitRoad() {
  return ::testing::Values(FitRoad::Simplex, FitRoad::LevenbergMarquardt, FitRoad::Annealing,
                           FitRoad::AnnealingThenLM, FitRoad::AnnealingThenSimplex);
}
inline std::string FitRoadCaseName(const ::testing::TestParamInfo<FitRoad>& road) {
  return FitRoadName(road.param);
}

// The optimiser, and what follows annealing, for the next FitDriver call.
inline void ChooseFitRoad(FitRoad road) {
  FitControl.AnnealThenLM = road == FitRoad::AnnealingThenLM;
  FitControl.AnnealThenSimplex = road == FitRoad::AnnealingThenSimplex;
  switch (road) {
    case FitRoad::Simplex:
      FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
      break;
    case FitRoad::LevenbergMarquardt:
      FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
      break;
    default:
      FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  }
}

// How often a note says something.
inline std::size_t TimesSaid(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// One species (s, its M or D, its loading) with its M or D and loading
// floated, fitted next on road with annealing on a short schedule (steps of
// iterations from temperature), the best parameters not saved.
inline void FloatOneSpeciesOnRoad(float s, float massOrD, float loading, FitRoad road, int steps,
                                  int iterations, float temperature) {
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn = {0, 1, 0, 0, 0};
  mp.SedCoefficient = {0, s, 0, 0, 0};
  mp.MassOrD = {0, massOrD, 0, 0, 0};
  mp.Concentration = {0, loading, 0, 0, 0};
  mp.MassOrDFitted = {0, 1, 0, 0, 0};
  mp.ConcentrationFitted = {0, 1, 0, 0, 0};
  DeriveFitModeFlags();
  PackParameterVector();
  FitControl.SaveBestParameters = false;
  FitControl.AnnealSteps = steps;
  FitControl.AnnealIterations = iterations;
  FitControl.AnnealStartTemperature = temperature;
  ChooseFitRoad(road);
}
