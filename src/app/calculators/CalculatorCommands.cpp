/*
 * Runs the calculator commands: a command asks for its inputs, turns them into the units the
 * formulas expect, has the numerics functions compute, and shows the result in a box. Cancelling a
 * number prompt ends the command at once, and impossible inputs are refused with a note before
 * they reach a division or a root. Viscosity is the unit to watch: the hydrodynamic calculators
 * ask for Poise but compute with a value relative to 0.01002 Poise, while the water calculator
 * works in Pa s. Defaults come partly from the shared SolventConditions and DistributionSettings
 * records and partly from fixed numbers. InstallCalculatorHooks and RegisterCalculatorCommands
 * connect these functions to the rest of the program.
 */
#include "app/calculators/CalculatorCommands.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/calculators/NumberForm.h"
#include "app/calculators/TimeDependentFit.h"
#include "app/support/CommandTable.h"
#include "app/commands/DistributionCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "state/ModelSelection.h"
#include "app/text/TextEntryWindow.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "state/DistributionSettingsRecords.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/PhysicalConstants.h"
#include "tools/SequenceProperties.h"
#include "tools/WaterProperties.h"
#include "ui/Boxes.h"

namespace {

// The reciprocal of 0.01002, the viscosity of water at 20 C in Poise. An entry of 0.01002 Poise
// becomes a relative viscosity of 1, and one of 0.01022 becomes about 1.02. The prompts build
// their defaults with the factor 0.01002, so the two numbers must stay reciprocal or an untouched
// default would come back changed.
constexpr double kPoiseToRelative = 99.80039920159681799;
// Subtracted from the stored buffer temperature, which is in kelvin, to offer it in Celsius.
constexpr float kKelvin = 273.15f;

// The default temperature of the sphere and ratio calculators.
float DefaultTemperature() {
  // Without loaded scans there is no measured temperature to offer, so the prompt falls back to 20
  // C.
  return ScansLoaded() ? LastScanTemperature() : 20.0f;
}

// The frictional ratio offered as a default is the one the distribution settings start from; the
// calculators read it and never write it back.
float StartingFf0() {
  return DistributionSettings.StartingFrictionalRatio;
}

}  // namespace

// Asks in up to four steps: the buffer in plain water at 20 C with the target temperature, whether
// heavy water is present, which kind, and how much. Answering no to heavy water leaves kind at
// kH2O and the fraction at 0, so both paths end in the same TranslateBuffer call.
void CmWaterDensityViscosity(TXLAWindow& window) {
  const std::string caption =
      "CALCULATE TEMPERATURE AND HEAVY WATER DEPENDENCE OF BUFFER DENSITY AND VISCOSITY";
  ShowNote(window,
           "Given density and viscosity in water at 20C, this function calculates values at "
           "different temperature and heavy water fraction.\n"
           "(formulas from the compilation of Kestin, Sokolov and Wakeham, and of Hill et al.)"
           "\nThe accuracy is generally much better than 1% in the range from 4 to 30C, but only "
           "15 - 30 C for H2-18O and D2-18O."
           "\nFor more details on viscosity and density of heavy water and accuracy, consult the "
           "book and see references cited therein."
           "\n\nThe contribution of co-solutes is assumed to be additive in the increments of "
           "density and relative viscosity."
           "\nSimilarly, for mixed solvents, the increments in density and relative viscosity are "
           "linearly extrapolated between water and heavy water vol%."
           "\n\nUsing these values requires your own judgement whether these approximations are "
           "valid in your case.",
           caption, platform::BoxIcon::Information);
  std::vector<NumberField> in = {{"enter buffer density in H2O at 20 C (g/ml)", 0.99823f},
                                 {"enter buffer viscosity in H2O at 20 C (cP)", 1.002f},
                                 {"enter temperature", 20.0f}};
  if (!AskNumbers(window, caption, in)) return;
  // The viscosity is entered in cP and carried in Pa s: 1.002 cP becomes 0.001002. The result box
  // multiplies by 1000 to return to cP.
  const float rhoB = in[0].value, etaB = in[1].value * 0.001f, t = in[2].value;
  // Both ends of the range are accepted, so exactly 0 and exactly 35 C go on to the calculation.
  // The check precedes the heavy water questions, so nobody answers them for a temperature that is
  // refused anyway.
  if (t < 0 || t > 35) {
    ShowNote(window, "definitely outside range", caption);
    return;
  }
  int kind = kH2O;
  float fraction = 0;
  if (AskYesNo(window, "with any heavy water?", caption)) {
    float entry = 0;
    if (!AskNumber(window, caption, "enter 1 for D2O, 2 for H2-18O, or 3 for D2-18O", entry))
      return;
    const std::optional<int> chosen = WholeWithin(entry, 1, 3);
    // The number prompt returns a float, so a choice has to lie within 0.001 of a whole number. An
    // entry of 1.4 is refused rather than taken as 1.
    if (!chosen || std::fabs(static_cast<float>(*chosen) - entry) > 0.001f) {
      ShowNote(window, "incorrect entry", caption);
      return;
    }
    // The entry itself is the kind code: 1, 2 or 3 goes unchanged to TranslateBuffer and also
    // picks the text in kWith. Renumbering the choices means changing the prompt, the codes and
    // that table together.
    kind = *chosen;
    if (kind >= 2) {
      // Temperatures above 35 have already been refused, so the upper test catches exactly 35
      // only. At 15 C the interpolation note appears, at 14.9 C the warning about rough estimates.
      // Both are information only, and the calculation goes on.
      if (t >= 35 || t < 15)
        ShowNote(
            window,
            Printf("viscosity data for H2-180 and D2-18O at %.0f are rough estimates (see book)",
                   static_cast<double>(t)),
            caption, platform::BoxIcon::Information);
      else
        ShowNote(window,
                 "viscosity data for H2-18O and D2-18O are interpolated from the table of "
                 "Kudish et al. (1984)",
                 caption, platform::BoxIcon::Information);
    }
    float percent = 100;
    if (!AskNumber(window, caption, "enter volume % of heavy water", percent)) return;
    if (percent < 0 || percent > 100) {
      ShowNote(window, "incorrect entry", caption);
      return;
    }
    // From here on the share is a fraction from 0 to 1, so 50 % is passed as 0.5; the report
    // multiplies it by 100 again.
    fraction = percent * 0.01f;
  }
  const BufferAtTemperature b = TranslateBuffer(rhoB, etaB, t, kind, fraction);
  std::string text = Printf(
      "given buffer density in water at 20C of %f g/ml and viscosity of %f "
      "cP,\n",
      static_cast<double>(rhoB), static_cast<double>(etaB) * 1000);
  text += Printf("\nthis will translate at %.1f C", static_cast<double>(t));
  // Indexed by kind, so the order must follow the numbers offered in the prompt. The entries are
  // format strings that take one double, and the doubled percent sign prints as a single one.
  static const char* const kWith[] = {"", " with %.3f%% D2O", " with %.3f%% H2-18O",
                                      " with %.3f%% D2O-18O"};
  if (kind > 0) text += Printf(kWith[kind], static_cast<double>(fraction) * 100);
  text += " to an estimated ";
  text += Printf("\n\ndensity = %f g/ml \nviscosity = %f cP", static_cast<double>(b.density),
                 static_cast<double>(b.viscosity) * 1000);
  ShowNote(window, text, caption, platform::BoxIcon::Information);
}

// Collects a pasted sequence, counts its residues, and asks only for the conditions that matter to
// it before computing the properties and having SequenceReport word them.
void CmSequenceVbarDndcExtinction(TXLAWindow& window) {
  const std::string caption = "CALCULATE VBAR, EXT280 AND DNDC FROM SEQUENCE";
  std::string sequence;
  const std::string start =
      "delete this text, write (or paste) single letter aa sequence, and close this window";
  RunTextEntryWindow(sequence, 30000, true, start);
  const ResidueCounts counts = CountResidues(sequence);
  // Remarks from the count are shown before further questions, so the user can cancel at the next
  // prompt if the sequence was not read as intended.
  for (const std::string& note : counts.notes) ShowNote(window, note, caption);
  SequenceConditions c;
  // A disulfide bond joins two cysteines, so with none or one the question is skipped and
  // disulfideFraction keeps the value SequenceConditions starts with. The default answer of 50 %
  // is stored as 0.5.
  if (counts['C'] >= 2) {
    float percent = 50;
    if (!AskNumber(window, caption, "percent cysteines in disulfide bond", percent)) return;
    c.disulfideFraction = percent * 0.01f;
  }
  std::vector<NumberField> in = {
      {"enter temperature (C)", SolventConditions.BufferTemperature - kKelvin},
      {"enter refractive index of buffer at 25 C", 1.334f},
      {"enter wavelength (nm)", 580.0f}};
  if (!AskNumbers(window, caption, in)) return;
  c.temperature = in[0].value;
  c.solventIndex = in[1].value;
  c.wavelength = in[2].value;
  // Stops before the computation, which would have no residues to work on when the text was empty
  // or held no amino acid letters.
  if (counts.residues == 0) {
    ShowNote(window, "no amino acids found in the sequence", caption);
    return;
  }
  const SequenceProperties p = ComputeSequenceProperties(counts, c);
  ShowNote(window, SequenceReport(counts, c, p), caption, platform::BoxIcon::Information);
}

namespace {

// The axial ratios, or that no ellipsoid has this frictional ratio: every
// ellipsoid's exceeds that of its hydrated sphere, and the ratios read 0
// where it does not.
std::string AxialRatioLines(float oblate, float prolate, float hydratedFf0) {
  // Both ratios must be positive for either to be printed; a single 0 switches the whole text to
  // the explanation.
  if (oblate > 0.0f && prolate > 0.0f)
    return Printf(" a/b(oblate)=%.2f\n a/b(prolate)=%.2f", double{oblate}, double{prolate});
  // The number printed is the frictional ratio relative to the hydrated sphere, which shows how
  // far the inputs are from allowing an ellipsoid. Hydration enlarges that sphere, hence the
  // advice to lower it or to raise the frictional ratio.
  return Printf(
      " no ellipsoid fits: relative to the hydrated sphere f/f0 = %.3f, not above 1\n (a "
      "smaller hydration or a larger frictional ratio is needed)",
      double{hydratedFf0});
}

}  // namespace

// Turns a frictional ratio directly into oblate and prolate axial ratios, with no mass or s-value
// needed. CmAxialAndFrictionalRatios is the counterpart that first derives the frictional ratio
// from M and s.
void CmEllipsoidFromFrictionalRatio(TXLAWindow& window) {
  const std::string caption = "CALCULATE SHAPE FROM AXIAL RATIOS";
  std::vector<NumberField> in = {{"enter frictional ratio", StartingFf0()},
                                 {"enter partial specific volume (ml/g)", SolventConditions.VBAR},
                                 {"enter hydration (g/g)", SolventConditions.Hydration}};
  if (!AskNumbers(window, caption, in)) return;
  const float ff0 = in[0].value, vbar = in[1].value, h = in[2].value;
  // The density is fixed at 0.99823 g/ml, that of water at 20 C, because this dialog asks for
  // none. HydratedFrictionalRatio below gets the same number, so that the explanation describes
  // the same hydrated sphere as the two ratios.
  const float oblate = CalculateOblateRatio(ff0, vbar, h, 0.99823f);
  const float prolate = CalculateProlateRatio(ff0, vbar, h, 0.99823f);
  ShowNote(window,
           Printf("for f/fo =%.3f, v-bar =%.3f ml/g, hydration =%.2f g/g:\n", double{ff0},
                  double{vbar}, double{h}) +
               AxialRatioLines(oblate, prolate, HydratedFrictionalRatio(ff0, vbar, h, 0.99823f)),
           caption, platform::BoxIcon::Information);
}

// Finds the drag on one particle as its friction coefficient times its sedimentation velocity.
// With the defaults and a frictional ratio of 1, f is about 5.8e-11 Ns/m and v about 9.6e-7 m/s,
// so F is roughly 5.6e-17 N in water.
void CmCalculateHydrodynamicFrictionForce(TXLAWindow& window) {
  const std::string caption = "CALCULATE HYDRODYNAMIC FRICTIONAL FORCE";
  const auto& d = ScanDataSet;
  // The scan header is read only when files are loaded and they are not DLS data; otherwise 50000
  // rpm is offered.
  const float rpm = d.NFILES > 0 && !DlsDataMode ? d.ScanHeaders[1].Rpm : 50000.0f;
  std::vector<NumberField> in = {
      {"enter s-value [S]", 5.0f},
      {"enter radius position [cm]", 7.0f},
      {"enter frictional ratio", StartingFf0()},
      {"enter rotor speed [rpm]", rpm},
      {"enter molar mass [Da]", 100000.0f},
      {"enter part.-spec. volume [ml/g]", SolventConditions.VBAR},
      {"enter solution relative viscosity", SolventConditions.RELVISCOSITY}};
  if (!AskNumbers(window, caption, in)) return;
  // Everything is brought to SI units before it is multiplied: svedbergs to seconds, centimetres
  // to metres. The report reverses the same factors, so a new quantity needs both conversions.
  const double s = in[0].value * 1e-13, r = in[1].value * 0.01, ff0 = in[2].value;
  const double speed = in[3].value, mass = in[4].value, vbar = in[5].value;
  // Relative viscosity times that of water at 20 C in Pa s. This is a tenth of the 0.01002 used
  // with Poise, since 1 Poise is 0.1 Pa s.
  const double eta = in[6].value * 0.001002;
  // The radius of the sphere is derived from the product of mass and specific volume, so neither
  // may be zero or negative.
  if (mass <= 0 || vbar <= 0) {
    ShowNote(window, "molar mass and partial specific volume must be positive", caption);
    return;
  }
  // Revolutions per minute to radians per second: 50000 rpm gives about 5236.
  const double w = speed * 2 * 3.14159265358979 / 60;
  const double r0 = CalculateRadius(static_cast<float>(mass), static_cast<float>(vbar));
  // Stokes' law for a sphere, 6 pi eta r0, raised by the frictional ratio. r0 is in metres, about
  // 3.07e-9 for 100000 Da at 0.73 ml/g.
  const double f = ff0 * 6 * static_cast<double>(3.1415927f) * eta * r0;
  // The definition of the sedimentation coefficient, velocity divided by the centrifugal field,
  // solved for the velocity.
  const double v = s * w * w * r;
  ShowNote(window,
           Printf("for mass =%.2f Da, v-bar =%.3f ml/g, f/fo =%.3f, s = %.2f S, relative viscosity "
                  "= %.3f\nat %.0f rpm and %.2f cm --> F = %.3e N\n(Rs = %.3f nm, v = %.3e m/s, f "
                  "= %.3e Ns/m)",
                  mass, vbar, ff0, s * 1e13, eta / 0.001002, speed, r * 100, v * f, r0 * 1e9, v, f),
           caption, platform::BoxIcon::Information);
}

// Derives the frictional ratio, the diffusion coefficient and the ellipsoid axial ratios from M
// and s. Apart from the temperature, the offered values are fixed numbers and not the current
// solvent settings.
void CmAxialAndFrictionalRatios(TXLAWindow& window) {
  const std::string caption = "CALCULATE FRICTIONAL AND AXIAL RATIOS";
  std::vector<NumberField> in = {{"enter molar mass [Da]", 100000.0f},
                                 {"enter sedimentation coefficient [S]", 7.0f},
                                 {"enter partial specific volume [ml/g]", 0.73f},
                                 {"enter hydration [g/g]", 0.3f},
                                 {"enter temperature [C]", DefaultTemperature()},
                                 {"enter buffer density [g/ml]", 1.0067f},
                                 {"enter absolute viscosity (Poise)", 0.01002f}};
  if (!AskNumbers(window, caption, in)) return;
  const float m = in[0].value, s = in[1].value, vbar = in[2].value, h = in[3].value;
  const float t = in[4].value, rho = in[5].value;
  // The numerics functions called below take the viscosity relative to water, not in Poise.
  const float eta = static_cast<float>(in[6].value * kPoiseToRelative);
  if (m <= 0 || vbar <= 0) {
    ShowNote(window, "molar mass and partial specific volume must be positive", caption);
    return;
  }
  const float r0 = CalculateRadius(m, vbar);
  // Hydration enters neither this ratio nor the radius and D; it is passed only to the axial
  // ratios and the hydrated ratio. Changing it alone therefore moves just the shape lines of the
  // report. The rh printed below is r0 times this ratio.
  const float ff0 = FF0FromMassAndS(m, s, vbar, rho, eta);
  const float dc = DFromMassAndSWithViscosity(m, s, vbar, t, rho, eta);
  const float oblate = CalculateOblateRatioFromMS(m, s, vbar, h, rho, eta);
  const float prolate = CalculateProlateRatioFromMS(m, s, vbar, h, rho, eta);
  ShowNote(window,
           Printf("for M=%.0f Da, s=%.4f S, v=%.3f ml/g, hydration = %.3f g/g, density=%.4f g/ml, "
                  "rel. viscosity=%.4f:\n r0 = %.2f nm, rh = %.2f nm\n D= %.3e cm^2/sec\n f/f0 = "
                  "%.2f \n",
                  double{m}, double{s}, double{vbar}, double{h}, double{rho}, double{eta}, r0 * 1e9,
                  r0 * ff0 * 1e9, double{dc}, double{ff0}) +
               AxialRatioLines(oblate, prolate, HydratedFrictionalRatio(ff0, vbar, h, rho)),
           "CALCUALTE FRICTIONAL AND AXIAL RATIOS", platform::BoxIcon::Information);
}

namespace {

// The four solvent prompts of the sphere calculators.
std::vector<NumberField> SphereSolventFields(float vbarDefault) {
  // The order is a contract with the three sphere calculators: each puts its own field first and
  // then reads vbar, temperature, density and viscosity as entries 1 to 4. The stored relative
  // viscosity is offered in Poise, so 1.02 appears as about 0.01022, and the callers convert it
  // back.
  return {{"enter partial specific volume [ml/g]", vbarDefault},
          {"enter temperature [C]", DefaultTemperature()},
          {"enter buffer density [g/ml]", SolventConditions.BufferDensity},
          {"enter absolute viscosity (Poise)",
           static_cast<float>(SolventConditions.RELVISCOSITY * 0.01002)}};
}

}  // namespace

// Takes the mass as given and gets s for a smooth, unhydrated sphere, then D from that mass and s.
// No frictional ratio is asked because a compact sphere is assumed.
void CmCalculateSOfM(TXLAWindow& window) {
  const std::string caption = "CALCULATE SEDCOEFFICIENT OF SPHERE";
  std::vector<NumberField> in = {{"enter molar mass [Da]", 100000.0f}};
  for (const NumberField& f : SphereSolventFields(SolventConditions.VBAR)) in.push_back(f);
  if (!AskNumbers(window, caption, in)) return;
  const float m = in[0].value, vbar = in[1].value, t = in[2].value, rho = in[3].value;
  const float eta = static_cast<float>(in[4].value * kPoiseToRelative);
  if (m <= 0 || vbar <= 0) {
    ShowNote(window, "molar mass and partial specific volume must be positive", caption);
    return;
  }
  const float r0 = CalculateRadius(m, vbar);
  const float s = SFromMassAndFF0(m, vbar, t, rho, eta);
  // Must follow the line above: D is computed from the s just found, so the two printed values
  // belong to the same particle.
  const float dc = DFromMassAndSWithViscosity(m, s, vbar, t, rho, eta);
  ShowNote(
      window,
      Printf("a compact, smooth sphere of M=%.0f Da, v=%.3f ml/g, in density=%.4f g/ml, rel. "
             "viscosity=%.4f \nhas the following properties:\n s=%.4f S\n r0 = %.2f nm\n D= "
             "%.3e cm^2/sec\n(this is without hydration)",
             double{m}, double{vbar}, double{rho}, double{eta}, double{s}, r0 * 1e9, double{dc}),
      "CALCUALTE SEDCOEFFICIENT OF SPHERE", platform::BoxIcon::Information);
}

// Works like CmCalculateSOfM once the radius has been turned into a mass, so the two agree for the
// same sphere.
void CmCalculateSOfRh(TXLAWindow& window) {
  const std::string caption = "CALCULATE SEDCOEFFICIENT OF SPHERE";
  std::vector<NumberField> in = {{"enter particle radius [nm]", 10.0f}};
  for (const NumberField& f : SphereSolventFields(SolventConditions.VBAR)) in.push_back(f);
  if (!AskNumbers(window, caption, in)) return;
  const float radius = in[0].value, vbar = in[1].value, t = in[2].value, rho = in[3].value;
  const float eta = static_cast<float>(in[4].value * kPoiseToRelative);
  if (radius <= 0 || vbar <= 0) {
    ShowNote(window, "radius and partial specific volume must be positive", caption);
    return;
  }
  // The radius goes in as metres, 10 nm as 1e-8. At 0.73 ml/g such a sphere weighs about 3.46
  // million Da.
  const float m = MassFromRadius(radius * 1e-9f, vbar);
  const float s = SFromMassAndFF0(m, vbar, t, rho, eta);
  const float dc = DFromMassAndSWithViscosity(m, s, vbar, t, rho, eta);
  ShowNote(window,
           Printf("a sphere of R = %.2f nm, at v=%.3f ml/g has a mass of M=%.0f Da\n in a solvent "
                  "of density=%.4f g/ml, rel. viscosity=%.4f, \nit will sediment with \n s=%.4f S "
                  "\n and diffuse with D= %.3e cm^2/sec\n",
                  double{radius}, double{vbar}, double{m}, double{rho}, double{eta}, double{s},
                  double{dc}),
           "CALCUALTE SEDCOEFFICIENT OF SPHERE", platform::BoxIcon::Information);
}

// The inverse of the two calculators above: s fixes the mass of the sphere, and mass and specific
// volume then fix its radius and D.
void CmCalculateRhOfS(TXLAWindow& window) {
  const std::string caption = "CALCULATE RADIUS OF SPHERE";
  std::vector<NumberField> in = {{"enter s-value [S]", 100.0f}};
  for (const NumberField& f : SphereSolventFields(SolventConditions.VBAR)) in.push_back(f);
  if (!AskNumbers(window, caption, in)) return;
  const float s = in[0].value, vbar = in[1].value, t = in[2].value, rho = in[3].value;
  const float eta = static_cast<float>(in[4].value * kPoiseToRelative);
  // A particle lighter than its solvent floats and has a negative s, so s and the buoyancy must
  // share their sign. At vbar 0.73 and density 1 the buoyancy is 0.27, so 100 S passes and -5 S is
  // refused; at vbar 1.1 it is -0.1 and only a negative s passes. A zero in either leaves the mass
  // undetermined.
  if (vbar <= 0 || s == 0 || (1 - vbar * rho) == 0 || s * (1 - vbar * rho) < 0) {
    ShowNote(window, "s and the buoyancy (1 - vbar rho) must be nonzero and of the same sign",
             caption);
    return;
  }
  const float m = CalculateMassFromSedcoeffSphere(s, eta, vbar, rho);
  const float dc = DFromMassAndSWithViscosity(m, s, vbar, t, rho, eta);
  // Already in nm here, unlike the r0 of the other calculators, which stays in metres until it is
  // printed.
  const float radius = CalculateRadius(m, vbar) * 1e9f;
  ShowNote(window,
           Printf("a spherical particle with s = %.2f S, at v=%.3f ml/g\n in a solvent of "
                  "density=%.4f g/ml, rel. viscosity=%.4f, \nhas a mass of M=%.0f Da, a radius of "
                  "%.1f nm, and D= %.3e cm^2/sec\n",
                  double{s}, double{vbar}, double{rho}, double{eta}, double{m}, double{radius},
                  double{dc}),
           "CALCUALTE RADIUS OF SPHERE", platform::BoxIcon::Information);
}

void CmCalculateMOfS(TXLAWindow& window) {
  const std::string caption = "CALCULATE M FROM S";
  std::vector<NumberField> in = {{"enter s-value [S]", 7.0f},
                                 {"enter hydrated frictional ratio", StartingFf0()}};
  if (!AskNumbers(window, caption, in)) return;
  const float s = in[0].value, ff0 = in[1].value;
  // Only s and the ratio are passed. The solvent values in the box are read from
  // SolventConditions, so the user can see which conditions apply without being asked for them.
  const float m = CalculateMff02(s, ff0);
  const auto& c = SolventConditions;
  ShowNote(
      window,
      Printf("for s=%.3f S, f/f0(hydrated) = %.3f \n(with v=%.3f ml/g, density=%.4f g/ml, rel. "
             "viscosity=%.4f)\n M=%.0f",
             double{s}, double{ff0}, double{c.VBAR}, double{c.BufferDensity},
             double{c.RELVISCOSITY}, double{m}),
      caption, platform::BoxIcon::Information);
}

void CmCalculateS20w(TXLAWindow& window) {
  const std::string caption = "CALCULATE s(xp) TO s(20,w)";
  // The question about the whole distribution comes up only for a continuous model. Answering no,
  // or having another model, leads to the conversion of single s-values.
  if (IsContinuousModel(ModelSelection.Kind) &&
      AskYesNo(window, "transform the complete distribution?", "")) {
    CmTransformToS20wDistribution(window);
    return;
  }
  // A reference to the shared record and not a copy, because the vbar at 20 C is written back
  // through it below.
  auto& c = SolventConditions;
  std::vector<NumberField> in = {
      {"enter experimental s-value", 5.0f},
      {"partial specific volume at (xp) [ml/g]", c.VBAR},
      {"enter partial specific volume at (20,w) [ml/g]", c.VBAR20},
      {"enter buffer density [g/ml]", c.BufferDensity},
      {"enter absolute viscosity (Poise)", static_cast<float>(c.RELVISCOSITY * 0.01002)}};
  if (!AskNumbers(window, caption, in)) return;
  const float vbar = in[1].value, vbar20 = in[2].value, rho = in[3].value;
  const double etaRel = in[4].value * kPoiseToRelative;
  // Stored before the buoyancy check, so it persists even when the conversion is then refused. The
  // other entries are used for this calculation only.
  c.VBAR20 = vbar20;
  const double buoyancy = 1 - vbar * rho;
  // The buoyancy is a divisor below. A negative one is allowed, since floating particles convert
  // as well.
  if (buoyancy == 0) {
    ShowNote(window, "vbar x density = 1: the particle neither sediments nor floats", caption);
    return;
  }
  float s = in[0].value;
  // One pass converts one s-value; vbar, density and viscosity stay as entered, and only s is
  // asked again.
  for (;;) {
    // The standard viscosity multiplied in here is divided out again in the next statement, so
    // only the relative viscosity affects the result.
    const double eta = etaRel * PhysicalConstantsRecord::STANDARDVISCOSITY;
    // Corrects s for buoyancy and viscosity. For s = 5, both vbars 0.73, density 1.0067 and
    // relative viscosity 1.02, the buoyancies are 0.2713 in water and 0.2651 in the buffer, which
    // gives about 5.22 S.
    const double s20w =
        s * (1 - vbar20 * 0.99823) * eta / (buoyancy * PhysicalConstantsRecord::STANDARDVISCOSITY);
    ShowNote(window,
             Printf("v(xp)=%.3f ml/g, v(20,w) = %.3f ml/g, density=%.4f g/ml, viscosity=%.4f "
                    "Poise:\n s(xp) of %.3f S converts to s(20,w) = %.3f ",
                    double{vbar}, double{vbar20}, double{rho}, etaRel * 0.01002, double{s}, s20w),
             "CALCUALTE s(xp) TO s(20,w)", platform::BoxIcon::Information);
    if (!AskYesNo(window, "transform another s-value under same conditions?", "")) return;
    if (!AskNumber(window, caption, "enter experimental s-value", s)) return;
  }
}

// Fills the function links through which the model and distribution commands reach the calculators
// and the time-dependent fits. Those callers go through the links, so this has to run before they
// use them.
void InstallCalculatorHooks() {
  ModelCommandLinks.CalibrateCMPowerLaw = &CalibrateCMPowerLaw;
  auto& d = DistributionCommandLinks;
  // The lambdas capture nothing and only forward their arguments, giving each link a callable of
  // the form it expects.
  d.FitTimeDependentSMMoving = [](platform::WindowHandle w, int n) {
    FitTimeDependentSMMoving(w, n);
  };
  d.FitTimeDependentSMIncreasing = [](platform::WindowHandle w, int n) {
    FitTimeDependentSMIncreasing(w, n);
  };
  d.RenderTimeDependentPlot = [] { return RenderTimeDependentPlot(); };
  d.FreeTimeDependentFitData = [] { FreeTimeDependentFitData(); };
}

// Ties each command number to its function, a flag and a name. The numbers identify the commands
// and follow no order, so an entry may be moved but not renumbered on its own.
void RegisterCalculatorCommands(CommandTable& table) {
  table.Add(1119, &CmWaterDensityViscosity, false, "CmWaterDensityViscosity");
  table.Add(895, &CmSequenceVbarDndcExtinction, false, "CmSequenceVbarDndcExtinction");
  table.Add(547, &CmEllipsoidFromFrictionalRatio, false, "CmEllipsoidFromFrictionalRatio");
  table.Add(578, &CmCalculateHydrodynamicFrictionForce, false,
            "CmCalculateHydrodynamicFrictionForce");
  table.Add(270, &CmAxialAndFrictionalRatios, true, "CmAxialAndFrictionalRatios");
  table.Add(276, &CmCalculateSOfM, true, "CmCalculateSOfM");
  table.Add(830, &CmCalculateSOfRh, false, "CmCalculateSOfRh");
  table.Add(831, &CmCalculateRhOfS, false, "CmCalculateRhOfS");
  table.Add(606, &CmCalculateMOfS, true, "CmCalculateMOfS");
  table.Add(582, &CmCalculateS20w, false, "CmCalculateS20w");
  table.Add(462, &CmSwBySecondMoment, false, "CmSwBySecondMoment");
  table.Add(545, &CmSwByDifferentialSecondMoment, false, "CmSwByDifferentialSecondMoment");
  table.Add(461, &CmCalculateRadialDilution, false, "CmCalculateRadialDilution");
  table.Add(463, &CmCalculatePressure, false, "CmCalculatePressure");
  table.Add(889, &CmDiffusionToSedimentationSpreadRatio, false,
            "CmDiffusionToSedimentationSpreadRatio");
  // These two commands are implemented in HydroproCommands.cpp.
  table.Add(876, &CmStartHydroPro, false, "CmStartHydroPro");
  table.Add(885, &ReadBeadModelDiffusion, false, "ReadBeadModelDiffusion");
  table.Add(272, &CmCalculateVarianceRatio, true, "CmCalculateVarianceRatio");
}
