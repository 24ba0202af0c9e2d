/*
 * Defines the shared generation state: both switches start clear, the loading at zero.
 */
#include "state/SyntheticSeries.h"

bool SeriesGenerationRunning = false;
float SyntheticTotalLoading = 0.0f;
bool ParametersForGeneratedScans = false;
