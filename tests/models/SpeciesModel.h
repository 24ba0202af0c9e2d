#pragma once
// The discrete model of non-interacting species as the fit tests and the fit
// benchmarks set it up: the species in components 1, 2, ... and which of
// their values the optimisers float. Header-only and free of the test
// framework, so that a benchmark sets up the same model.

#include <cstddef>
#include <vector>

#include "models/ParameterPacking.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"

struct ModelSpecies {
  float s;  // S
  float M;  // Da
  float c;  // loading (first) or fraction of the total (others)
};

// What the optimisers float: nothing (a model that makes data), every s, M
// and loading with TI and RI noise (the loadings as linear parameters), or
// all that and the meniscus.
enum class SpeciesFloating { Nothing, SpeciesAndNoise, SpeciesNoiseAndMeniscus };

// The species in components 1, 2, ... and the rest switched off, the
// meniscus at meniscus, the fit flags derived and the parameter vector
// packed. The bottom is left as it is.
inline void SetSpeciesModel(const std::vector<ModelSpecies>& species, float meniscus,
                            SpeciesFloating floating) {
  const bool fit = floating != SpeciesFloating::Nothing;
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn = {};
  for (std::size_t i = 0; i < species.size(); ++i) {
    mp.ComponentOn[i + 1] = 1;
    mp.SedCoefficient[i + 1] = species[i].s;
    mp.MassOrD[i + 1] = species[i].M;
    mp.Concentration[i + 1] = species[i].c;
    mp.SedCoefficientFitted[i + 1] = mp.MassOrDFitted[i + 1] = mp.ConcentrationFitted[i + 1] =
        fit ? 1 : 0;
  }
  mp.Meniscus = meniscus;
  mp.MeniscusFitted = floating == SpeciesFloating::SpeciesNoiseAndMeniscus ? 1 : 0;
  FitControl.TINoiseFitted = fit;
  mp.RINoiseFitted = fit;
  DeriveFitModeFlags();
  PackParameterVector();
}
