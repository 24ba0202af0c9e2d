// The set-up operations of the Lamm solver. They store values and validity
// flags and never refuse loudly: Solve checks the flags in a fixed order and
// reports the first problem. Callers use them in this order: model,
// parameters, acceleration check, output, numerics, then loading, solvent,
// start time, rotor speed profile, inhomogeneous solvent and optics.

#include <algorithm>
#include <cmath>
#include <utility>

#include "lamm/CLammIdeal.h"

namespace {

// Longest stored file name (the buffers of the settings hold 260 characters).
constexpr std::size_t kFileNameCapacity = 259;

// The source is read from index 1 through count, so callers must pass one-based tables whose
// element 0 is never touched. The copy lets the solver keep the values after the caller's array is
// gone.
OneBasedArray<double> CopyOneBased(const double* values, int count) {
  OneBasedArray<double> copy(1, count);
  for (int i = 1; i <= count; ++i) copy[i] = values[i];
  return copy;
}

}  // namespace

// Only flags change here: s, D and the loading come from SetParameters, and flags of a
// concentration-dependent model set earlier stay as they were.
void CLammIdeal::SetIdealModel() {
  IdealModel = 1;
  ModelSet = 1;
}

// Stores the transport parameters, the cell geometry and the fit limits even when they are
// unusable, and leaves the verdict in ParametersValid, FitLimitsInside and ParameterError. The
// sign of s is not checked, because a floating species has a negative s. Later set-up calls read
// s, D, Meniscus and Bottom from here.
void CLammIdeal::SetParameters(double s, double D, double meniscus, double bottom, double c0,
                               float leftFitLimit, float rightFitLimit) {
  SedimentationCoeff = s;
  DiffusionCoeff = D;
  Meniscus = meniscus;
  Bottom = bottom;
  LoadingConcentration = c0;
  // Limits given in reverse are accepted: 7.0 and 6.2 are stored as 6.2 and 7.0.
  if (rightFitLimit < leftFitLimit) std::swap(leftFitLimit, rightFitLimit);
  LeftFitLimit = leftFitLimit;
  RightFitLimit = rightFitLimit;
  // Both ends count as inside. With the meniscus beyond the bottom no radius passes, so
  // FitLimitsInside turns false together with ParametersValid.
  const auto inside = [&](double r) { return meniscus <= r && r <= bottom; };
  ParametersValid = 0 < meniscus && meniscus <= bottom && inside(LeftFitLimit) &&
                    inside(RightFitLimit) && c0 >= 0 && D >= 0;
  // Either limit outside the cell is the conflict to name, not the other
  // parameters.
  FitLimitsInside = inside(LeftFitLimit) && inside(RightFitLimit);
  // The tests run in rising order and a later one overwrites an earlier one, so c0 = -1 with D =
  // -1 reports 3. A code of 0 does not mean valid: fit limits outside the cell, or a meniscus
  // beyond the bottom, show only in the two flags.
  ParameterError = 0;
  if (meniscus <= 0 || bottom <= 0) ParameterError = 1;
  if (c0 < 0) ParameterError = 2;
  if (D < 0) ParameterError = 3;
}

// Replaces the buffer by one of rows times columns, indexed from 1 in both directions. The old
// store is dropped first, so a size of zero or less simply releases the buffer and leaves a null
// pointer with zero dimensions.
void CLammIdeal::AllocAddBuffer(std::int32_t rows, std::int32_t columns) {
  AddBufferStore = OneBasedMatrix<float>();
  AddBuffer = nullptr;
  AddBufferRows = AddBufferColumns = 0;
  if (rows <= 0 || columns <= 0) return;
  AddBufferStore.Resize(1, rows, 1, columns);
  // AddBuffer is a view into AddBufferStore and has to be fetched after the resize, since the
  // earlier storage no longer exists.
  AddBuffer = AddBufferStore.get();
  AddBufferRows = rows;
  AddBufferColumns = columns;
}

// Rows have different lengths when every scan has its own radii, so the widest one sets the column
// count: scans of 300, 420 and 380 points give 420 columns. Without a table of point counts the
// width stays 0 and no buffer is made.
void CLammIdeal::BindPerScanAddBuffer() {
  std::int32_t columns = 0;
  if (ScanPointCounts)
    for (int i = 1; i <= ScanCount; ++i) columns = std::max(columns, ScanPointCounts[i]);
  AllocAddBuffer(ScanCount, columns);
}

// Binds the scans and the caller's output arrays, then hands the array part to SetEquation.
// ScanCount and ScanHeaders must be stored before that call, which reads both to size the add
// buffer and to set OutputValid.
void CLammIdeal::SetOutput(platform::WindowHandle window, CWINPlot* livePlot, ScanHeader* headers,
                           float** output, float* radii, std::int32_t pointCount, float** scanRadii,
                           std::int32_t* scanPointCounts, std::uint8_t showProgress,
                           std::int32_t* scanList, std::int32_t scanCount,
                           std::int32_t equationIndex, std::uint8_t fitInProgress,
                           std::uint8_t displaySuppressed, std::uint8_t timeResolutionOn,
                           float scanVelocity, std::uint8_t radialResolutionOn, float radialRange,
                           std::uint8_t absorbanceOptics) {
  MainWindow = window;
  LivePlot = livePlot;
  ScanHeaders = headers;
  ShowProgress = showProgress;
  ScanCount = scanCount;
  EquationIndex = equationIndex;
  FitInProgress = fitInProgress;
  DisplaySuppressed = displaySuppressed;

  // Without a list from the caller the scans are taken in their natural order, so 3 scans give the
  // list 1, 2, 3. The list lives in OwnedScanList, and ScanList merely points into it.
  if (!scanList && scanCount > 0) {
    OwnedScanList.Resize(1, scanCount);
    for (int i = 1; i <= scanCount; ++i) OwnedScanList[i] = i;
    ScanList = OwnedScanList.data();
    OwnsScanList = 1;
  } else {
    // The caller's list is not copied, so it has to outlive its use by the solver. Clearing the
    // owned list here frees one made by an earlier call.
    ScanList = scanList;
    OwnsScanList = 0;
    OwnedScanList = OneBasedArray<std::int32_t>();
  }

  TimeResolutionOn = timeResolutionOn;
  RadialResolutionOn = radialResolutionOn;
  AbsorbanceOptics = absorbanceOptics;
  // A velocity or range that is not positive leaves the stored value alone and switches the
  // correction off instead, so the last usable number survives. The switch-offs must follow the
  // plain assignments of the flags above, which would otherwise undo them.
  if (scanVelocity > 0) ScanVelocity = scanVelocity;
  if (radialRange > 0) RadialResolutionRange = radialRange;
  if (scanVelocity <= 0) TimeResolutionOn = 0;
  if (radialRange <= 0) RadialResolutionOn = 0;
  // Both corrections apply to absorbance optics alone, whatever the caller asked for.
  if (!absorbanceOptics) TimeResolutionOn = RadialResolutionOn = 0;

  // The output arrays are bound as a list equation rebinds them, with the
  // current s and D.
  SetEquation(SedimentationCoeff, DiffusionCoeff, output, radii, pointCount, scanRadii,
              scanPointCounts);
}

// Rebinds s, D and the output arrays without touching the scans, so a list of equations can be
// worked through with one call per equation. It relies on ScanCount and ScanHeaders from
// SetOutput, and on Meniscus and Bottom from SetParameters when the cone kernel is built.
void CLammIdeal::SetEquation(double s, double D, float** output, float* radii,
                             std::int32_t pointCount, float** scanRadii,
                             std::int32_t* scanPointCounts) {
  SedimentationCoeff = s;
  DiffusionCoeff = D;
  Output = output;
  OutputRadius = radii;
  OutputPointCount = pointCount;
  ScanRadiusTable = scanRadii;
  ScanPointCounts = scanPointCounts;
  // A missing common radius array or a point count of 0 selects the per-scan tables, which
  // OutputValid then requires to be present.
  PerScanRadii = !radii || pointCount == 0;
  if (PerScanRadii)
    BindPerScanAddBuffer();
  else
    AllocAddBuffer(AddToOutput ? ScanCount : 0, pointCount);
  // Only the presence of the arrays is tested; their lengths have to agree with ScanCount and the
  // point counts by the caller's care.
  OutputValid =
      ScanCount > 0 && ScanHeaders && output && (!PerScanRadii || (scanRadii && scanPointCounts));
  if (ConeConvolutionOn) {
    // The spacing test comes first because BuildConeKernel goes by the ConeGridKind it leaves.
    // Both depend on the radii, so they are repeated at every rebinding.
    TestOutputSpacing();
    BuildConeKernel();
  }
}

// Has an effect only with common radii; per-scan output already has its buffer from SetEquation.
// Output must be bound beforehand, as ScanCount and OutputPointCount give the size. Switching off
// keeps the buffer, so switching on again costs no allocation.
void CLammIdeal::SetAddToOutput(std::uint8_t on) {
  if (PerScanRadii) return;
  AddToOutput = on;
  if (on && !AddBuffer) AllocAddBuffer(ScanCount, OutputPointCount);
}

// Stores the grid and time-step settings. It has to follow SetParameters, because the last two
// decisions use the stored s and D.
void CLammIdeal::SetNumerics(
    std::int32_t minGrid, std::int32_t maxGrid, float pointsPerSigma,
    std::uint8_t forceBackDiffusionCut, double backDiffusionLevel,
    std::uint8_t backDiffusionShutOff, std::uint8_t optimizeGridSpacing, std::uint8_t autoGridSize,
    float frictionalRatio, std::uint8_t simulateAcceleration, std::uint8_t fixedTimeStep,
    std::int32_t reportTotalAmount, double steadyStateRate, double autoSGridValue,
    std::uint8_t autoSGrid, std::uint8_t runBeyondLastScan, std::uint8_t automaticAlgorithm,
    double stepControl, double stepControlLow, double stepControlHigh, double maxChangePerStep,
    std::int32_t defaultGridSize, std::int32_t allocatedGridSize, std::uint8_t movingFrame,
    std::uint8_t fixedGrid, float fixedGridTolerance, double truncationThreshold,
    std::uint8_t dynamicTruncation, double stepRelaxation, double stepChangeFactor,
    double switchThreshold, double switchThresholdOptimized) {
  // For these four settings a value that is not positive means keeping the present one; the
  // remaining arguments are stored as they come.
  if (minGrid > 0) MinGridSize = minGrid;
  if (maxGrid > 0) MaxGridSize = maxGrid;
  if (pointsPerSigma > 0) PointsPerSigma = pointsPerSigma;
  if (backDiffusionLevel > 0) BackDiffusionLevel = backDiffusionLevel;
  ForceBackDiffusionCut = forceBackDiffusionCut;
  BackDiffusionShutOff = backDiffusionShutOff;
  OptimizeGridSpacing = optimizeGridSpacing;
  AutoGridSize = autoGridSize;
  FrictionalRatio = frictionalRatio;
  SimulateAcceleration = simulateAcceleration;
  FixedTimeStep = fixedTimeStep;
  ReportTotalAmount = reportTotalAmount;
  SteadyStateRate = steadyStateRate;
  AutoSGridValue = autoSGridValue;
  AutoSGrid = autoSGrid;
  RunBeyondLastScan = runBeyondLastScan;
  AutomaticAlgorithm = automaticAlgorithm;
  StepControl = stepControl;
  StepControlLow = stepControlLow;
  StepControlHigh = stepControlHigh;
  MaxChangePerStep = maxChangePerStep;
  DefaultGridSize = defaultGridSize;
  AllocatedGridSize = allocatedGridSize;
  // A fixed grid excludes the moving frame, so fixedGrid wins when both are requested.
  MovingFrame = movingFrame && !fixedGrid;
  FixedGrid = fixedGrid;
  FixedGridTolerance = fixedGridTolerance;
  TruncationThreshold = truncationThreshold;
  DynamicTruncation = dynamicTruncation;
  StepRelaxation = stepRelaxation;
  StepChangeFactor = stepChangeFactor;
  SwitchThreshold = switchThreshold;
  SwitchThresholdOptimized = switchThresholdOptimized;
  // A frictional ratio is demanded only where there is diffusion: with D = 0 a ratio of 0 still
  // counts as loaded. SetSolvent later replaces FrictionalRatio but does not revisit this flag.
  NumericsLoaded = frictionalRatio > 0 || !(DiffusionCoeff > 0);
  // A floating species that never reaches the meniscus region in
  // equilibrium is simulated with the start-up of the rotor.
  if (SedimentationCoeff < 0 && BackDiffusionNegligible(SedimentationCoeff, DiffusionCoeff))
    SimulateAcceleration = 1;
}

// Stores the solvent and derives the frictional ratio from the current s and D, so it has to be
// called again after either changes. The ratio stays 0 where it cannot be derived, for instance
// with D = 0 or s = 0.
void CLammIdeal::SetSolvent(double temperature, double vbar, double density,
                            double relativeViscosity) {
  Temperature = static_cast<float>(temperature);
  Vbar = static_cast<float>(vbar);
  SolventDensity = static_cast<float>(density);
  RelativeViscosity = static_cast<float>(relativeViscosity);
  VbarRho = static_cast<float>(vbar * density);
  // f/f0 from the Svedberg equation: M from s and D, the volume of an
  // anhydrous sphere of that mass, and Stokes' friction of that sphere.
  const double s = SedimentationCoeff, D = DiffusionCoeff;
  // The buoyancy is negative for a floating species. Its s is negative too, so the signs cancel
  // and M comes out positive; opposite signs give a negative M and a ratio of 0.
  const double buoyancy = 1 - static_cast<double>(VbarRho);
  double ratio = 0.0;
  if (D > 0) {
    // s is in units of 1e-13 s and D in cm^2/s. For s = 4, D = 6e-7, 20 degrees, vbar 0.73 and
    // density 1, the buoyancy is 0.27 and M is about 60200 g/mol.
    const double M = s * 1e-13 * (temperature + 273.15) * 8.31451e7 / (buoyancy * D);
    if (M > 0 && vbar > 0) {
      const double V = M * 1.6605392767355127e-24 * vbar * 1e-6;  // m^3
      // The cube root of 3V/(4 pi), taken through the logarithm, which needs the V > 0 secured
      // above. In the same example V is about 7.3e-26 m^3 and R0 about 2.59e-9 m. At relative
      // viscosity 1 this gives f0 of about 4.9e-8 g/s and a ratio of about 1.38.
      const double R0 = std::exp(0.333333333333333 * std::log(3 * V * 0.07957747163687819));
      const double f0 = relativeViscosity * 0.018887255011800004 * R0 * 1000;  // g/s
      if (f0 > 0 && s != 0) ratio = buoyancy * M * 1.6605392767355127e-24 / (s * 1e-13) / f0;
    }
  }
  FrictionalRatio = static_cast<float>(ratio);
}

void CLammIdeal::SetConcentrationDependence(
    std::uint8_t concDependentModel, std::uint8_t ideal, std::uint8_t monomerDimer,
    std::uint8_t tetramerOctamer, std::uint8_t dimerTetramer, std::uint8_t monomerTrimer, float s1,
    float s2, float D1, float D2, float logK, float c0, std::uint8_t nonIdealityOn, float logKs,
    float logKd, std::uint8_t ksPositive, std::uint8_t kdPositive, double signalPerConcentration,
    std::uint8_t hardSphere, std::uint8_t /*stickyModel*/, float sT1, float sT2, float sT3,
    float DT1, float DT2, float DT3, float logKa, float logKb) {
  ConcDependentModel = concDependentModel;
  IdealModel = ideal;
  MonomerDimerModel = monomerDimer;
  TetramerOctamerModel = tetramerOctamer;
  DimerTetramerModel = dimerTetramer;
  MonomerTrimerModel = monomerTrimer;
  ModelSet = 1;
  MonomerS = s1;
  OligomerS = s2;
  MonomerD = D1;
  OligomerD = D2;
  LogAssociationK = logK;
  LoadingConcentration = c0;
  TableS1 = sT1;
  TableSA = sT2;
  TableSB = sT3;
  TableD1 = DT1;
  TableDA = DT2;
  TableDB = DT3;
  LogTableKA = logKa;
  LogTableKB = logKb;
  MonomerS = sT1;
  MonomerD = DT1;
  // With non-ideality off, the earlier coefficients stay stored and only the flag below tells that
  // they do not count.
  if (nonIdealityOn) {
    NonidealityParamS = logKs;
    NonidealityParamD = logKd;
    KsPositive = ksPositive;
    KdPositive = kdPositive;
    NonidealityScale = signalPerConcentration;
    HardSphereNonideality = hardSphere;
  }
  NonIdealityOn = nonIdealityOn;
  const bool closedForm = monomerDimer || monomerTrimer;
  const bool tabulated = tetramerOctamer || dimerTetramer;
  // Says which kind of model was asked for, not whether its numbers are usable; that is
  // SelfAssociationValid. SetSelfAssociation reads this flag, so it should be called after this
  // method.
  SelfAssociationOn = !ideal && (closedForm || tabulated);
  bool valid = true;
  // Exactly zero stands for a parameter that was not supplied. The loading must be non-zero for
  // either kind of association, while negative s values pass.
  if (closedForm)
    valid = MonomerS != 0 && OligomerS != 0 && MonomerD != 0 && OligomerD != 0 && c0 != 0;
  if (tabulated)
    valid = valid && TableS1 != 0 && TableSA != 0 && TableSB != 0 && TableD1 != 0 && TableDA != 0 &&
            TableDB != 0 && c0 != 0;
  if (ideal || !concDependentModel) valid = false;
  // This combination is turned down twice over: the association is marked invalid and ModelSet is
  // withdrawn. The test sees InhomogeneousSolvent as it stands at this moment, so a solvent set
  // later does not trigger it.
  if (InhomogeneousSolvent) {
    valid = false;
    ModelSet = 0;
  }
  SelfAssociationValid = valid;
  // SetNumerics stores these two switches from its arguments, so whichever method runs last
  // decides them.
  AutoGridSize = 0;
  OptimizeGridSpacing = 0;
}

void CLammIdeal::SetSelfAssociation(std::uint8_t ideal, std::uint8_t singleNonIdeal,
                                    std::uint8_t concDependentModel, std::uint8_t meanField,
                                    std::uint8_t multiSpecies, std::int32_t speciesCount,
                                    const double* c0s, const double* ss, const double* Ds,
                                    const double* weights, float logKs, float logKd,
                                    std::uint8_t ksPositive, std::uint8_t kdPositive,
                                    double signalPerConcentration, std::uint8_t hardSphere,
                                    std::uint8_t /*stickyModel*/, double s, double D, double c0) {
  // Cleared at the start so that the early return for missing species tables leaves the model
  // marked invalid.
  NonIdealityValid = 0;
  IdealModel = ideal;
  NonidealSingleSpecies = singleNonIdeal;
  ConcDependentModel = concDependentModel;
  NonidealMeanField = meanField;
  MultiSpecies = multiSpecies;
  NonIdealityOn = !ideal && (SelfAssociationOn || singleNonIdeal || meanField || multiSpecies);
  SpeciesCount = std::max(speciesCount, 0);
  if (SpeciesCount > 0) {
    if (!c0s || !ss || !Ds) return;
    // Species loaded at exactly zero at the end of the table take no part.
    while (SpeciesCount > 0 && c0s[SpeciesCount] == 0) --SpeciesCount;
    SpeciesLoadings = CopyOneBased(c0s, SpeciesCount);
    SpeciesS = CopyOneBased(ss, SpeciesCount);
    SpeciesD = CopyOneBased(Ds, SpeciesCount);
    SpeciesWeights = OneBasedArray<double>(1, SpeciesCount);
    // Missing weights count as 1, so the species then contribute equally per unit of
    // concentration.
    for (int k = 1; k <= SpeciesCount; ++k) SpeciesWeights[k] = weights ? weights[k] : 1.0;
  }
  NonidealityParamS = logKs;
  NonidealityParamD = logKd;
  KsPositive = ksPositive;
  KdPositive = kdPositive;
  NonidealityScale = signalPerConcentration;
  HardSphereNonideality = hardSphere;
  SedimentationCoeff = s;
  DiffusionCoeff = D;
  LoadingConcentration = c0;
  bool speciesDPositive = true;
  for (int k = 1; k <= SpeciesCount; ++k) speciesDPositive = speciesDPositive && SpeciesD[k] > 0;
  // With no species the test on their D passes by itself, which is why a multi-species model also
  // needs a positive count after the trimming.
  const bool valid = speciesDPositive && D != 0 && !ideal && concDependentModel &&
                     (!multiSpecies || SpeciesCount > 0);
  NonIdealityValid = valid;
  // Replaces the provisional value set above, which therefore lasts only when the method returns
  // early.
  NonIdealityOn = valid;
  AutoGridSize = 0;
  OptimizeGridSpacing = 0;
  if (multiSpecies) ForceBackDiffusionCut = 1;
}

// Takes the solvent values as given and overwrites those of SetSolvent, including VbarRho, which
// is not recomputed from vbar and density. FrictionalRatio keeps its value from before.
void CLammIdeal::SetDensityGradient(std::uint8_t inhomogeneous, std::uint8_t /*reservedFlag*/,
                                    std::uint8_t compressibleSolvent,
                                    std::uint8_t linearSolventProfile, double compressibility,
                                    float solvatedVbar, float relativeViscosity, float density,
                                    float vbar, float vbarRho, float densityAt1Atm,
                                    float /*reservedValue1*/, float viscosityAt1Atm,
                                    float /*reservedValue2*/, double meniscusDensity,
                                    double bottomDensity, double meniscusViscosity,
                                    double bottomViscosity) {
  InhomogeneousSolvent = inhomogeneous;
  CompressibleSolvent = compressibleSolvent;
  LinearSolventProfile = linearSolventProfile;
  Compressibility = compressibility;
  SolvatedVbar = solvatedVbar;
  RelativeViscosity = relativeViscosity;
  SolventDensity = density;
  Vbar = vbar;
  VbarRho = vbarRho;
  DensityAt1Atm = densityAt1Atm;
  ViscosityAt1Atm = viscosityAt1Atm;
  MeniscusDensity = meniscusDensity;
  BottomDensity = bottomDensity;
  MeniscusViscosity = meniscusViscosity;
  BottomViscosity = bottomViscosity;
}

void CLammIdeal::SetCosolute(std::uint8_t inhomogeneous, std::uint8_t solventFactorsEachStep,
                             std::uint8_t addWaterCompressibility, double cosoluteS,
                             double cosoluteD, std::uint8_t cosoluteOn,
                             std::int32_t cosoluteGridSize, std::uint8_t cosoluteSmoothing,
                             std::uint8_t nonidealCosolute, double cosoluteLoading,
                             std::uint8_t saveCosolute, std::uint8_t plotCosolute,
                             double compressibility, const char* cosoluteFileName,
                             std::uint8_t csClBuiltIn, const char* sCoefficientFile,
                             const char* dCoefficientFile, const double* viscosityCoefficients,
                             std::int32_t viscosityCount, const double* densityCoefficients,
                             std::int32_t densityCount) {
  InhomogeneousSolvent = inhomogeneous;
  SolventFactorsEachStep = solventFactorsEachStep;
  AddWaterCompressibility = addWaterCompressibility;
  CosoluteS = cosoluteS;
  CosoluteD = cosoluteD;
  CosoluteOn = cosoluteOn;
  CosoluteGridSize = cosoluteGridSize;
  // New co-solute settings: no stored factorisation belongs to them.
  CosoluteUnfactored = 1;
  CosoluteSmoothing = cosoluteSmoothing;
  NonidealCosolute = nonidealCosolute;
  CosoluteLoading = cosoluteLoading;
  SaveCosolute = saveCosolute;
  PlotCosolute = plotCosolute;
  Compressibility = compressibility;
  CsClBuiltIn = csClBuiltIn;
  // A null name keeps the stored one, while an empty string replaces it. Longer names are cut to
  // the capacity without notice.
  const auto keep = [](std::string& field, const char* name) {
    if (name) field = std::string(name).substr(0, kFileNameCapacity);
  };
  keep(CosoluteFileName, cosoluteFileName);
  keep(SCoefficientFile, sCoefficientFile);
  keep(DCoefficientFile, dCoefficientFile);
  // The file names must be in place before this call. Arrays passed by the caller are copied
  // afterwards, so they have the last word on the viscosity and density tables.
  if (NonidealCosolute) LoadCosoluteCoefficients();
  if (viscosityCoefficients) {
    // A null array leaves both table and count as they were, and a negative count is treated as an
    // empty table.
    ViscosityCoefficientCount = std::max(viscosityCount, 0);
    ViscosityCoefficients = CopyOneBased(viscosityCoefficients, ViscosityCoefficientCount);
  }
  if (densityCoefficients) {
    DensityCoefficientCount = std::max(densityCount, 0);
    DensityCoefficients = CopyOneBased(densityCoefficients, DensityCoefficientCount);
  }
}

bool CLammIdeal::SetInitialProfile(std::int32_t count, const float* radii, const float* values) {
  // Switched off before the checks, so a rejected profile never leaves an older one active.
  InitialProfileOn = 0;
  // The resampling onto the grid needs five points; with fewer it would
  // leave the previous run's concentrations in place.
  constexpr std::int32_t kFewestPoints = 5;
  if (MultiSpecies || !radii || !values || count < kFewestPoints) return false;
  // The profile must cover the whole cell: for a cell from 6.0 to 7.2, one starting at 6.05 is
  // rejected. Only the two ends are compared, so the radii have to be in ascending order. Meniscus
  // and Bottom must already be set.
  if (!(radii[1] <= Meniscus && radii[count] >= Bottom)) return false;
  InitialProfileRadius = OneBasedArray<double>(1, count);
  InitialProfileValue = OneBasedArray<double>(1, count);
  for (int i = 1; i <= count; ++i) {
    InitialProfileRadius[i] = radii[i];
    InitialProfileValue[i] = values[i];
  }
  InitialProfileCount = count;
  InitialProfileOn = 1;
  return true;
}

void CLammIdeal::SetBandLoading(std::uint8_t on, float width, std::uint8_t inverted) {
  BandLoading = on;
  BandWidth = width;
  BandInverted = inverted;
}

// The factor selects the kind of loading: width 0.1 with factor 0.5 gives two levels, while factor
// 0 gives an inverted band. Other combinations only clear TwoLevelLoading; BandLoading and
// BandInverted keep what SetBandLoading stored.
void CLammIdeal::SetBandProfile(float width, float factor) {
  BandWidth = width;
  TwoLevelFactor = factor;
  TwoLevelLoading = width > 0 && factor > 0;
  if (width > 0 && factor == 0) {
    BandLoading = 1;
    BandInverted = 1;
  }
}
