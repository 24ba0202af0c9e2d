#pragma once
// State of the commands that generate synthetic data sets, read by the
// generator and the exports.

// The "Series" command is generating and exporting a series of synthetic
// data sets: no fit limits are touched, nothing is repainted, and the export
// to the sibling program asks no questions.
extern bool SeriesGenerationRunning;
// The total loading concentration (signal units) that the "Single" command
// stores for the self-association models before it generates data.
extern float SyntheticTotalLoading;
// The parameters dialog is shown for the scans a generate command is about
// to make (velocity scans, whatever data are loaded): the checks that only
// a fit of the loaded data needs do not apply.
extern bool ParametersForGeneratedScans;
