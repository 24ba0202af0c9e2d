// Before each run the solver chooses its propagation variant, the number of
// radial grid points and the grid itself, so that the finite elements stay
// accurate and affordable over orders of magnitude of s, D and rotor speed:
// fast-sedimenting species go to the moving frame, the grid is sized from the
// diffusion spread expected at the fit limit, and its spacing may widen away
// from the meniscus. CopySetup makes worker copies of a configured solver.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "lamm/BottomGrading.h"
#include "lamm/CLammIdeal.h"
#include "numerics/ConstantShorthands.h"
#include "numerics/RootFinders.h"
#include "state/LammSolverSettings.h"

namespace {

// 2 R with R = 8.314472e7: s omega^2 / (2 D) = M_b omega^2 / (2 R T).
constexpr double kTwoR = 166289440.0;

// The widening grid: equal intervals dr0 from the meniscus to the first node
// beyond ref, then intervals that grow as sqrt(((r - m)/(ref - m)) (ref/r)),
// keeping the relative resolution of a boundary that spreads with distance.
// Returns at most limit radii, the last one the first to reach the bottom
// (replaced by the bottom itself by the caller).
std::vector<double> WideningGridRadii(double meniscus, double bottom, double ref, double dr0,
                                      int limit) {
  std::vector<double> radii{meniscus};
  double r = meniscus;
  for (int k = 1; r <= ref && static_cast<int>(radii.size()) < limit; ++k) {
    r = meniscus + k * dr0;
    radii.push_back(r);
  }
  while (r < bottom && static_cast<int>(radii.size()) < limit) {
    r += dr0 * std::sqrt(((r - meniscus) / (ref - meniscus)) * (ref / r));
    radii.push_back(r);
  }
  return radii;
}

}  // namespace

const ScanHeader* CLammIdeal::FirstListedScan() const {
  if (!ScanHeaders || !ScanList || ScanCount < 1) return nullptr;
  return &ScanHeaders[ScanList[1]];
}

const ScanHeader* CLammIdeal::LastListedScan() const {
  if (!ScanHeaders || !ScanList || ScanCount < 1) return nullptr;
  return &ScanHeaders[ScanList[ScanCount]];
}

void CLammIdeal::ChooseMethod() {
  if (SelfAssociationOn || NonIdealityOn) {
    FixedGrid = 1;
    FixedTimeStep = 0;
    MovingFrame = 0;
    OptimizeGridSpacing = 0;
    AutoGridSize = 0;
    return;
  }
  if (PhotophysicsOn) {
    FixedGrid = 1;
    FixedTimeStep = 0;
    MovingFrame = 0;
    return;
  }
  if (!AutomaticAlgorithm) return;
  // The threshold is a normalised s at 30000 rpm; the fixed grid copes with
  // faster species when its spacing is optimised.
  float a = static_cast<float>(SwitchThreshold);
  if (OptimizeGridSpacing && AutoGridSize && !BandLoading && !TwoLevelLoading)
    a = static_cast<float>(SwitchThresholdOptimized);
  if (SedimentationCoeff < 0 && DiffusionCoeff < 1e-8) a = 0.1f * a;
  const ScanHeader* last = LastListedScan();
  const float w = std::pow((last ? last->Rpm : 0.0f) * 3.3333333333333335e-05f, 2.0f);
  const float threshold = a / w;
  if (!SpeedScheduleOn && std::fabs(SedimentationCoeff) >= threshold) {
    if (!MovingFrame) {
      MovingFrame = 1;
      AutoSGrid = 1;
      FixedGrid = 0;
    }
  } else if (!FixedGrid) {
    FixedGrid = 1;
    MovingFrame = 0;
    FixedTimeStep = 0;
  }
}

void CLammIdeal::ChooseGridSize() {
  const double s = SedimentationCoeff, D = DiffusionCoeff;
  UnroundedGridSize = 0.0;
  if (SelfAssociationOn || NonIdealityOn) {
    GridSizeChosen = 1;
    GridSize = DefaultGridSize;
    AllocWorkArrays();
    // Judged at the monomer, or as the part of a mixed model asks; set
    // either way, so that a solver run again is not left with the last
    // run's bottom.
    BackDiffusionCut =
        BottomTreatment != 0 ? BottomTreatment == 2 : BackDiffusionNegligible(MonomerS, MonomerD);
    return;
  }
  const bool loading = BandLoading || TwoLevelLoading;
  bool optimize = false, evenToBottom = false, graded = false;
  float ref = 0.0f;
  if (SpeedScheduleOn) {
    NoRightTruncation = 1;
    BackDiffusionCut = 0;
    GridSize = DefaultGridSize;
  } else if (AutoGridSize && !loading && D > 0 && s > 0 && FrictionalRatio < 0.5f) {
    BackDiffusionCut = 0;
    GridSizeChosen = 1;
    GridSize = DefaultGridSize;
  } else if (AutoGridSize && !loading && D > 0) {
    GridSizeChosen = 0;
    BackDiffusionCut = BottomOpen(s, D);
    ref = std::max(LeftFitLimit, static_cast<float>(Meniscus + 0.001));
    // Distance travelled during a linear ramp: integral of s omega(t)^2 r dt
    // with omega = alpha t, at the meniscus.
    const double alpha = Acceleration * kRpmToOmega;
    const double X = std::fabs(s) * 1e-13 / 3 * alpha * alpha * Meniscus * AccelerationEnd *
                     AccelerationEnd * AccelerationEnd;
    const double tRef =
        ref - Meniscus > X
            ? (ref - X - Meniscus) / (ref * std::fabs(OmegaSquaredS)) + AccelerationEnd
            : (ref - Meniscus) / (ref * std::fabs(OmegaSquaredS));
    const double sigma = std::max(std::sqrt(D * tRef), 0.001);  // diffusion spread, cm
    const double wanted = sigma / PointsPerSigma;
    const double n = std::floor((Bottom - Meniscus) * PointsPerSigma / sigma);
    GridSizeFixed = static_cast<float>(n);
    GridRefRadius = ref;
    // The moving frame's second interval is its narrowest one near the
    // meniscus: take the fewest points that keep it within the wanted spacing.
    // The search walks down one point at a time: it starts no higher than
    // the largest grid any setting may ask for, which the size is cut to
    // anyway (points per sigma of 1e9 from a damaged file made it walk for
    // hours, and a float beyond 2^24 no longer steps down by one).
    GridSizeMovingFrame = static_cast<float>(std::min(n, MostLammGridSize + 1.0));
    const double q = Bottom / Meniscus;
    while (static_cast<float>(MinGridSize) < GridSizeMovingFrame) {
      const double m = GridSizeMovingFrame;
      const double d = (std::pow(q, 1.5 / (m - 1)) - std::pow(q, 0.5 / (m - 1))) * Meniscus;
      if (d > wanted) {
        GridSizeMovingFrame += 1;
        break;
      }
      GridSizeMovingFrame -= 1;
    }
    UnroundedGridSize = std::clamp<double>((Bottom - Meniscus) * PointsPerSigma / sigma,
                                           MinGridSize, std::max(MinGridSize, MaxGridSize));
    const double chosen = std::floor(MovingFrame ? GridSizeMovingFrame : GridSizeFixed);
    GridSize = static_cast<std::int32_t>(
        std::max<double>(std::min<double>(chosen, MaxGridSize), MinGridSize));
    optimize = FixedGrid && OptimizeGridSpacing && BackDiffusionCut && !loading && s >= 0;
    // The closed bottom's equal grid holds a whole number of intervals: as
    // a fitted bottom moves, every node moves where one is added, and the
    // model jumps by a share of its discretisation error (0.25 % of the
    // rmsd at 30 fringes, once every interval's length), enough to hold a
    // search in a dip. Where the bottom is fitted, the intervals keep the
    // unrounded length from the meniscus, and only the last one, at the
    // bottom, grows and shrinks.
    evenToBottom = FixedGrid && !MovingFrame && !BackDiffusionCut && LeastFittedBottom > 0 &&
                   !loading && s >= 0;
    graded =
        FixedGrid && OptimizeGridSpacing && !MovingFrame && !BackDiffusionCut && !loading && s > 0;
  } else {
    GridSize = DefaultGridSize;
  }
  // Chosen before the equal grid is allocated: a second size at every run
  // would allocate the work arrays twice.
  if (graded && ChooseBottomGradedGrid(evenToBottom)) return;
  AllocWorkArrays();
  if (D == 0) {
    BackDiffusionCut = 0;
    return;
  }
  // A strongly floating species leaves the bottom region empty for good.
  const double Mb = s * 1e-13 * (Temperature + 273.15) * kGasConstant / D;
  if (Mb < -1e7 && s < -10) {
    BackDiffusionCut = 1;
    return;
  }
  if (evenToBottom) {
    ChooseOptimizedGrid(static_cast<float>(Bottom));
    return;
  }
  if (!optimize) return;
  ChooseOptimizedGrid(ref);
  const ScanHeader* last = LastListedScan();
  if (!BackDiffusionCut && !loading && s > 0 && last) {
    const double T = last->Temperature + 273.15;
    const double omega = last->Rpm * kRpmToOmega;
    const double sigma =
        (s * 9.999999999999999e-14 * T * kGasConstant / D) * (omega * omega / (T * kTwoR));
    StretchGridToBottom(sigma);
  }
}

// Where a fit moves the bottom, the data can tell its place only from a
// model that carries back-diffusion from it: with the bottom open the model
// is blind to it, a search that wandered there stayed, and the open and the
// closed bottom's discretisation errors made two levels of the rmsd.
// Judged at the least bottom the fit may reach, back-diffusion is shut off
// only where no bottom of the fit could reach the data, and the treatment
// no longer changes as the bottom moves. Kept between the fit limit and
// the bottom.
double CLammIdeal::JudgedBottom() const {
  if (!(LeastFittedBottom > 0.0)) return Bottom;
  return std::min<double>(Bottom, std::max<double>(LeastFittedBottom, RightFitLimit));
}

double CLammIdeal::EquilibriumShareAtLimit(double rpm, double s, double D) const {
  const ScanHeader* last = LastListedScan();
  if (!last) return 1.0;
  const double T = last->Temperature + 273.15;
  const double omega = rpm * kRpmToOmega;
  const double o = omega * omega / (T * kTwoR);
  const double Mb = s * 9.999999999999999e-14 * T * kGasConstant / D;
  const double r = Mb * o;  // s omega^2 / (2 D), 1/cm^2
  const double bottom = JudgedBottom();
  const double m2 = Meniscus * Meniscus, b2 = bottom * bottom;
  double t;
  if (s > 0) {
    const double limit2 = static_cast<double>(RightFitLimit) * RightFitLimit;
    if (r > 100 || r * (b2 - limit2) > 100) return 0.0;
    t = limit2;
  } else {
    const double limit2 = static_cast<double>(LeftFitLimit) * LeftFitLimit;
    if (r < -100 || r * (m2 - limit2) > 100) return 0.0;
    t = limit2;
  }
  // Sedimentation equilibrium c ~ exp(r (x^2 - t)): its value at the fit
  // limit relative to the cell average.
  const double v = std::exp(r * (b2 - t)), w = std::exp(r * (m2 - t));
  return 1.0 / (((v - w) / (2 * r)) / ((b2 - m2) / 2));
}

bool CLammIdeal::EquilibriumBelowLevelAtLimit(double rpm, double s, double D) const {
  return EquilibriumShareAtLimit(rpm, s, D) < BackDiffusionLevel;
}

namespace {

// Below the level the bottom opens over this factor of the equilibrium
// concentration at the fit limit.
constexpr double kOpeningRange = 4.0;

}  // namespace

// The open bottom (back-diffusion cut off) and the closed one differ by
// more than back-diffusion: only the open one takes the widening grid and
// the window that leaves the plateau out. Switched by the equilibrium
// concentration at the fit limit, the model jumped by the difference of
// their discretisation errors (7 % of the rmsd at 30 fringes) where a
// moving bottom, meniscus, s or D crossed the level. Between the level and
// a fourth of it both are solved and mixed, their shares a smooth function
// of the logarithm of that concentration.
double OpenBottomShareAtLevel(double x) {
  if (!(x < 1)) return 0.0;
  if (x <= 1 / kOpeningRange) return 1.0;
  const double u = std::log(x) / std::log(1 / kOpeningRange);
  return u * u * (3 - 2 * u);
}

double CLammIdeal::OpenBottomShare(double s, double D) const {
  const ScanHeader* last = LastListedScan();
  if (!last) return 0.0;
  return OpenBottomShareAtLevel(EquilibriumShareAtLimit(last->Rpm, s, D) / BackDiffusionLevel);
}

CLammIdeal::BottomRoad CLammIdeal::BottomRoadTaken() const {
  const double s = SedimentationCoeff, D = DiffusionCoeff;
  if (ForceBackDiffusionCut) return BottomRoad::Forced;
  if (!BackDiffusionShutOff) return BottomRoad::ShutOffKept;
  if (SelfAssociationOn || NonIdealityOn) return BottomRoad::ConcentrationDependence;
  if (SpeedScheduleOn) return BottomRoad::SpeedSchedule;
  if (!AutoGridSize) return BottomRoad::GridByHand;
  if (BandLoading || TwoLevelLoading) return BottomRoad::LoadingPattern;
  if (!(D > 0)) return BottomRoad::NoDiffusion;
  if (s > 0 && FrictionalRatio < 0.5f) return BottomRoad::BelowSphere;
  if (s == 0) return BottomRoad::NoSedimentation;
  return BottomRoad::Automatic;
}

// Taken hard, each road's switch made the model jump where a moving
// bottom, meniscus, s or D crossed the level: on the equal grid of a
// concentration-dependent or scheduled run by the back-diffusion it cut
// off (5e-6 of the loading for 4.5 S at 60,000 rpm, where 1e-4 cm of the
// bottom changes the model by 2e-7), more with the closed and the open
// bottom's different grids on the automatic road.
double CLammIdeal::MixedBottomShare() const {
  const ScanHeader* last = LastListedScan();
  const auto share = [&](double rpm, double s, double D) {
    if (s == 0 || !(D > 0) || !last) return 0.0;
    return OpenBottomShareAtLevel(EquilibriumShareAtLimit(rpm, s, D) / BackDiffusionLevel);
  };
  switch (BottomRoadTaken()) {
    case BottomRoad::Automatic:
      return OpenBottomShare(SedimentationCoeff, DiffusionCoeff);
    case BottomRoad::ConcentrationDependence:
      return share(last ? last->Rpm : 0.0, MonomerS, MonomerD);
    case BottomRoad::SpeedSchedule:
      // Once settled the speed rises to the schedule's last one, where the
      // open run has cut back-diffusion off.
      return SedimentationCoeff > 0 && ScheduleStepCount > 0
                 ? share(ScheduleRpm[ScheduleStepCount], SedimentationCoeff, DiffusionCoeff)
                 : 0.0;
    default:
      return 0.0;
  }
}

bool CLammIdeal::BottomMixed() const {
  const double open = MixedBottomShare();
  return open > 0 && open < 1;
}

bool CLammIdeal::BottomOpen(double s, double D) const {
  if (ForceBackDiffusionCut) return true;
  if (BottomTreatment != 0) return BottomTreatment == 2;
  return BackDiffusionNegligible(s, D) && OpenBottomShare(s, D) >= 1;
}

bool CLammIdeal::BackDiffusionNegligible(double s, double D) const {
  if (ForceBackDiffusionCut) return true;
  if (!BackDiffusionShutOff || s == 0 || D <= 0) return false;
  const ScanHeader* last = LastListedScan();
  return last && EquilibriumBelowLevelAtLimit(last->Rpm, s, D);
}

bool CLammIdeal::BackDiffusionNegligibleAt(double t, double rpm, double s, double D) const {
  if (ForceBackDiffusionCut) return true;
  if (!BackDiffusionShutOff || !(s > 0 && D > 0) || !ScheduleSettled(t)) return false;
  return EquilibriumBelowLevelAtLimit(rpm, s, D);
}

bool CLammIdeal::TestNoDiffusion() {
  const double s = SedimentationCoeff;
  if (DiffusionCoeff == 0) return true;
  if (!SpeedScheduleOn || s == 0 || !ScanHeaders || !ScanList) return false;
  // The last scan whose boundary is still inside the fit range.
  int k = 0;
  for (int j = 1; j <= ScanCount; ++j) {
    const double omega2t = ScanHeaders[ScanList[j]].Omega2t;
    if (s > 0 && static_cast<float>(Meniscus * std::exp(s * 1e-13 * omega2t)) < RightFitLimit)
      k = j;
    if (s < 0 && static_cast<float>(Bottom * std::exp(s * 1e-13 * omega2t)) > LeftFitLimit) k = j;
  }
  if (k == 0) {
    DiffusionCoeff = 0;
    return true;
  }
  // Diffusion the grid cannot resolve is left out of the run.
  const double sigma = std::sqrt(DiffusionCoeff * ScanHeaders[ScanList[k]].Time);
  const double h = (Bottom - Meniscus) / (GridSize - 1);
  if ((s > 0 ? 10.0 : 3.0) * h >= sigma) DiffusionCoeff = 0;
  return DiffusionCoeff == 0;
}

std::int32_t CLammIdeal::ChooseOptimizedGrid(float ref) {
  if (Meniscus == 0 || Bottom == 0 || ref <= Meniscus || GridSize <= 49 || MovingFrame ||
      !FixedGrid) {
    ResizeWorkArrays(GridSize);
    return GridSize;
  }
  // The first interval from the unrounded size: rounded, it jumped with
  // every whole point that the cell's length gained or lost, and with it the
  // whole grid and the model, as the meniscus or the bottom moved. The
  // widening grid never needs more points than the equal one of that
  // interval.
  const double size = UnroundedGridSize > GridSize ? UnroundedGridSize : GridSize;
  const double dr0 = (Bottom - Meniscus) / (size - 1);
  const int limit = static_cast<int>(std::ceil(size)) + 1;
  const int l = static_cast<int>(WideningGridRadii(Meniscus, Bottom, ref, dr0, limit).size());
  // The arrays are cut anew for the widening grid in the same storage.
  ReuseWorkStorage(TakeWorkStorage());
  if (l > 49) {
    GridSize = l;
    OptimizedGrid = 1;
    OptimizedGridRef = ref;
    OptimizedGridStep = dr0;
    AllocWorkArrays();
    OptimizedGrid = 0;
  } else {
    GridSize = 50;
    AllocWorkArrays();
  }
  return GridSize;
}

bool CLammIdeal::ChooseBottomGradedGrid(bool cutAtBottom) {
  const double size = UnroundedGridSize > 1 ? UnroundedGridSize : GridSize;
  BottomGrading g;
  if (!PlanBottomGrading(SedimentationCoeff, DiffusionCoeff, FinalRpm * kRpmToOmega, Meniscus,
                         Bottom, RightFitLimit, LeastFittedBottom > 0, size, PointsPerSigma, g))
    return false;
  int n = 0;
  double scale = 1.0;
  if (!g.Nodes(cutAtBottom, MaxGridSize, n, scale)) return false;
  GridSize = n;
  GradedGrid = 1;
  GradedStep = g.step;
  GradedExtra = g.extra;
  GradedLength = g.length;
  GradedIndexStep = scale;
  AllocWorkArrays();  // the run reports arrays it could not have
  GradedGrid = 0;
  return true;
}

void CLammIdeal::BuildRadialGrid() {
  if (!WorkArraysAllocated) return;
  NonUniformGrid = 0;
  const int N = GridSize;
  double* r = Radius;
  r[1] = Meniscus;
  if (N < 2) return;
  if (MovingFrame) {
    // Geometric grid: self-similar under the frame's exponential motion.
    const double q = Bottom / Meniscus, c = std::pow(q, 1.0 / (N - 1));
    r[2] = Meniscus * std::pow(q, (AutoSGridValue >= 0 ? 0.5 : 1.5) / (N - 1));
    for (int i = 3; i <= N - 1; ++i) r[i] = c * r[i - 1];
  } else if (FixedGrid && OptimizedGrid) {
    const std::vector<double> radii =
        WideningGridRadii(Meniscus, Bottom, OptimizedGridRef, OptimizedGridStep, N);
    for (int i = 2; i <= N; ++i)
      r[i] = i <= static_cast<int>(radii.size()) ? std::min(radii[i - 1], Bottom) : Bottom;
    NonUniformGrid = 1;
  } else if (FixedGrid && GradedGrid) {
    BottomGrading g;
    g.meniscus = Meniscus;
    g.bottom = Bottom;
    g.step = GradedStep;
    g.extra = GradedExtra;
    g.length = GradedLength;
    g.Fill(r, N, GradedIndexStep);
    NonUniformGrid = 1;
  } else if (FixedGrid) {
    for (int i = 1; i <= N; ++i) r[i] = Meniscus + (i - 1) * (Bottom - Meniscus) / (N - 1);
  } else {
    for (int i = 1; i <= N; ++i) r[i] = Meniscus + (i - 0.5) * (Bottom - Meniscus) / N;
    return;
  }
  r[N] = Bottom;
}

double CLammIdeal::GridEndResidual(double q) const {
  double r = StretchRadius, interval = StretchInterval;
  for (int k = StretchIndex + 1; k <= GridSize; ++k) {
    interval *= q;
    r += interval;
  }
  return Bottom - r;
}

double CLammIdeal::zbrent(double x1, double x2, double tol) const {
  return ::zbrent([this](double q) { return GridEndResidual(q); }, x1, x2, tol);
}

bool CLammIdeal::StretchGridToBottom(double sigma) {
  if (!WorkArraysAllocated || BackDiffusionCut || !NonUniformGrid) return false;
  const int N = GridSize;
  double* r = Radius;
  // Beyond the radius where the equilibrium profile has fallen by e^10 the
  // grid may be coarse.
  const double lowest = Meniscus + 0.1 * (Bottom - Meniscus);
  const double x = 1 - 10 / (sigma * Bottom * Bottom);
  StretchStart = sigma > 10 && x > 0 ? Bottom * std::sqrt(x) : lowest;
  if (StretchStart < lowest) StretchStart = lowest;
  const std::vector<double> unstretched(r, r + N + 1);
  int i = 2;
  for (; i <= N; ++i) {
    r[i] = Meniscus + 1.1 * (r[i] - Meniscus);
    if (r[i] > StretchStart) break;
  }
  StretchIndex = std::min(i, N);
  StretchRadius = r[StretchIndex];
  StretchInterval = r[StretchIndex] - r[StretchIndex - 1];
  // A ratio exists only where the residual changes sign over [0, 10].
  const bool bracketed = GridEndResidual(0) * GridEndResidual(10) <= 0;
  StretchRatio = zbrent(0, 10, 1e-6);
  double interval = StretchInterval;
  for (int k = StretchIndex + 1; k <= N; ++k) {
    interval *= StretchRatio;
    r[k] = r[k - 1] + interval;
  }
  r[N] = Bottom;
  bool increasing = true;
  for (int k = 2; k <= N; ++k) increasing = increasing && r[k] > r[k - 1];
  if (!bracketed || !(StretchRatio > 0) || !increasing) {
    // Without a ratio the stretched intervals would be empty or overrun the
    // bottom; the unstretched grid is sound.
    std::copy(unstretched.begin(), unstretched.end(), r);
    return false;
  }
  return true;
}

void CLammIdeal::CopySetup(const CLammIdeal& master) {
  static_cast<LammPhysicalParameters&>(*this) = master;
  static_cast<LammNumericalSettings&>(*this) = master;
  AllocatedGridSize = WorkArraysAllocated ? AllocatedLayout.GridSize : 0;
  static_cast<LammModelSwitches&>(*this) = master;
  static_cast<LammLoading&>(*this) = master;
  static_cast<LammSolvent&>(*this) = master;
  static_cast<LammInhomogeneousSolvent&>(*this) = master;
  static_cast<LammTimeAndRotor&>(*this) = master;
  static_cast<LammPhotobleaching&>(*this) = master;

  // Optics: settings and cone kernel; the per-scan factors and the Wiener
  // arrays belong to a run.
  static_cast<LammOptics&>(*this) = master;
  SignalFactors = OneBasedArray<double>();
  SignalFactorCount = 0;
  SignalFactorsValid = 0;
  WienerQuantity = WienerShiftedRadius = WienerResampled = OneBasedArray<double>();
  WienerArrayCount = 0;
  WienerConflict = 0;

  // Profile output: the bindings, with the cursor at the start.
  static_cast<LammProfileOutput&>(*this) = master;
  ProfileNext = 0;
  ProfileNextTime = 0.0;

  DebugLogOn = master.DebugLogOn;

  // Output: the caller's rows and radii are shared. An identity scan list
  // made by the master's SetOutput is copied, so that the copy may outlive
  // the master.
  static_cast<LammOutputBinding&>(*this) = master;
  OutputValid = 0;
  if (master.OwnsScanList) {
    OwnedScanList = master.OwnedScanList;
    ScanList = OwnedScanList.data();
  } else {
    OwnedScanList = OneBasedArray<std::int32_t>();
  }
  AddBuffer = nullptr;
  AddBufferRows = AddBufferColumns = 0;
  AddBufferStore = OneBasedMatrix<float>();
  if (PerScanRadii)
    BindPerScanAddBuffer();
  else if (AddToOutput)
    AllocAddBuffer(ScanCount, OutputPointCount);
}
