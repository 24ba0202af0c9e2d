/*
 * Builds the text handed to HYDROPRO, picks results out of program output, and turns diffusion
 * coefficients of ever finer triangulations into one value for infinite fineness. On the BEST side
 * ParseBestOutput yields the blocks, ExtrapolateBeadDiffusion sorts them and fits D against 1/N
 * through FitLine, and BeadModelS converts a diffusion coefficient to s. The functions share no
 * state; failures come back as false or an empty result, with a text where the signature has one.
 */
#include "tools/BeadModels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "numerics/NumberLines.h"
#include "platform/FilePresence.h"

namespace {

// The format must hold exactly one floating-point conversion. Text beyond 119 characters is cut,
// not overrun.
std::string Line(const char* format, double value) {
  char buffer[120];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The word that follows text[at] (after blanks and line ends), read whole
// as a finite number; false with problem naming the line, the word and what
// it stands for otherwise. Read by its leading number, "6.1E-07x" gave
// 6.1e-7, and a value missing or written as stars by the program gave 0, a
// diffusion coefficient taken into the extrapolation without a word.
bool NumberAfter(const std::string& text, std::size_t at, const char* what, double& value,
                 std::string& problem) {
  // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (at < text.size() && space(text[at])) ++at;
  std::size_t end = at;
  while (end < text.size() && !space(text[end])) ++end;
  const std::string_view word = std::string_view(text).substr(at, end - at);
  // Counted up to the word itself, after the blanks are skipped, so a value that wrapped onto the
  // next line is reported where it stands and not where its label is.
  const int line = 1 + static_cast<int>(std::count(
                           text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  if (word.empty()) {
    problem = "the text ends on line " + std::to_string(line) + " before " + what;
    return false;
  }
  double v = 0.0;
  if (!WholeDecimalWord(word, v) || !std::isfinite(v)) {
    problem = "line " + std::to_string(line) + " holds " + QuotedWord(word) + " as " + what +
              ", which is not a number";
    return false;
  }
  // Written only on success; a failed call leaves the caller's value as it was.
  value = v;
  return true;
}

// Stops at either \r or \n, so Windows line ends leave no stray \r, and keeps at most 999
// characters. from must not lie beyond the end of text, or substr throws.
std::string ToLineEnd(const std::string& text, std::size_t from) {
  std::size_t end = text.find_first_of("\r\n", from);
  if (end == std::string::npos) end = text.size();
  if (end - from > 999) end = from + 999;
  return text.substr(from, end - from);
}

}  // namespace

// Solves the normal equations from running sums; surplus entries of the longer vector are ignored.
// Points (1,3) and (2,5) give sx=3, sy=8, sxx=5, sxy=13, det=1, hence slope 26-24=2 and intercept
// 40-39=1. When it returns false, fit is untouched.
bool FitLine(const std::vector<double>& x, const std::vector<double>& y, LineFit& fit) {
  const std::size_t n = x.size() < y.size() ? x.size() : y.size();
  if (n < 2) return false;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t k = 0; k < n; ++k) {
    sx += x[k];
    sy += y[k];
    sxx += x[k] * x[k];
    sxy += x[k] * y[k];
  }
  // Equals n squared times the variance of x, so it vanishes when all x agree. The negated
  // comparison below also turns away a NaN.
  const double det = static_cast<double>(n) * sxx - sx * sx;
  // Relative to the spread of x, so that rounding cannot pass for a line.
  if (!(std::abs(det) > 1e-12 * static_cast<double>(n) * sxx) || det == 0) return false;
  fit.slope = (static_cast<double>(n) * sxy - sx * sy) / det;
  fit.intercept = (sxx * sy - sx * sxy) / det;
  fit.ssr = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double r = y[k] - (fit.slope * x[k] + fit.intercept);
    fit.ssr += r * r;
  }
  return true;
}

std::string HydroproInputText(const HydroproParameters& p) {
  std::string s = p.name + "\n" + p.name + "\n" + p.name + ".pdb\n";
  s += Line("%1.2f,\t\t!AER, radius of atomic elements\n", p.aer);
  char nsig[80];
  std::snprintf(nsig, sizeof nsig, "%d,\t\t!NSIG\n", p.nsig);
  s += nsig;
  // With nsig at -1 the two range lines are left out altogether; any other value writes both.
  if (p.nsig != -1) {
    s += Line("%1.2f,\t\t!NSIG\n", p.sigmin);
    s += Line("%1.2f,\t\t!NSIG\n", p.sigmax);
  }
  s += Line("%.1f,\t\t!Temperature (K)\n", p.temperature);
  s += Line("%.5f,\t\t!Solvent viscosity (Poise)\n", p.viscosity);
  s += Line("%.1f,\t\t!Mw (Da)\n", p.mass);
  s += Line("%.4f,\t\t!vbar (ml/g)\n", p.vbar);
  s += Line("%.5f,\t\t!Solvent density (g/ml)\n", p.density);
  s += "0,\n0,\n0,\n0,\n*                   ";
  return s;
}

// The shell hands its process to HYDROPRO (exec), so stopping the process
// the wait started stops HYDROPRO itself, not only the shell around it.
std::string HydroproScriptText(const std::string& program) {
  return "#!/bin/sh\necho starting hydropro\nexec \"./" + program + "\"\n";
}

// Only finds a name; the folder itself is not created here.
std::string FreeFolderName(const std::string& parent, const std::string& name) {
  std::string candidate = name;
  // Anything there, a link that leads nowhere included, takes the name.
  while (platform::PresenceOfFile((std::filesystem::path(parent) / candidate).string()).Present())
    candidate += "_";
  return candidate;
}

HydroproResults ParseHydroproResults(const std::string& text) {
  HydroproResults r;
  std::size_t at = text.find("***");
  while (at != std::string::npos) {
    r.errors.push_back(ToLineEnd(text, at));
    at = text.find("***", at + 3);
  }
  const std::string key = "Sedimentation coefficient:";
  std::size_t line = 0;
  while (line < text.size()) {
    // The key must stand at the very start of a line, and the first such line wins.
    if (text.compare(line, key.size(), key) == 0) {
      r.sedimentationLine = ToLineEnd(text, line);
      break;
    }
    const std::size_t next = text.find('\n', line);
    if (next == std::string::npos) break;
    line = next + 1;
  }
  return r;
}

std::vector<BeadBlock> ParseBestOutput(const std::string& text, std::string& problem) {
  problem.clear();
  std::vector<BeadBlock> blocks;
  const std::string patches = "Number of Surface Patches";
  const std::string dtt = "DTT(EXACT) =";
  std::size_t at = 0;
  while (blocks.size() < 100) {
    const std::size_t p = text.find(patches, at);
    if (p == std::string::npos) break;
    const std::size_t q = text.find(dtt, p);
    // A patches label with no coefficient after it ends the search; the blocks read before it are
    // kept. An unreadable value instead discards them all.
    if (q == std::string::npos) break;
    BeadBlock b;
    if (!NumberAfter(text, p + patches.size(), "a block's number of surface patches", b.triangles,
                     problem) ||
        !NumberAfter(text, q + dtt.size(), "a block's diffusion coefficient", b.d, problem))
      return {};
    blocks.push_back(b);
    // Resuming at the coefficient's label puts the search past this block's patches label, so each
    // round moves forward.
    at = q;
  }
  return blocks;
}

// Takes the blocks by value, so the caller's order stays. Since x is 1/N, the intercept is D at
// infinitely many triangles.
bool ExtrapolateBeadDiffusion(std::vector<BeadBlock> blocks, BeadExtrapolation& out,
                              std::string& reason) {
  // Stable exchange sort, largest N first.
  for (std::size_t i = 0; i < blocks.size(); ++i)
    for (std::size_t j = 0; j + 1 < blocks.size() - i; ++j)
      if (blocks[j].triangles < blocks[j + 1].triangles) std::swap(blocks[j], blocks[j + 1]);
  out = BeadExtrapolation{};
  out.blocks = blocks;
  const std::size_t n = blocks.size();
  if (n == 0) {
    reason = "no diffusion data";
    return false;
  }
  for (const BeadBlock& b : blocks) {
    // Written as a negation so that NaN fails along with zero and negative counts; 1/N is needed
    // below.
    if (!(b.triangles > 0)) {
      reason = "a block has no number of triangles";
      return false;
    }
  }
  // One block determines no line, so its own D is taken and the slope stays 0.
  if (n == 1) {
    out.used = 1;
    out.d0 = blocks[0].d;
    return true;
  }
  auto fitFirst = [&](std::size_t count, LineFit& fit) {
    std::vector<double> x, y;
    for (std::size_t k = 0; k < count; ++k) {
      x.push_back(1.0 / blocks[k].triangles);
      y.push_back(blocks[k].d);
    }
    return FitLine(x, y, fit);
  };
  LineFit kept;
  std::size_t used = n;
  if (!fitFirst(n, kept)) {
    reason = "all models have the same number of triangles: no extrapolation in 1/N";
    return false;
  }
  // Drops the coarsest block, last after the sort, as long as that cuts the squared residuals to
  // below 0.3 of their value: from 10 down to 2 is accepted (3 > 2), down to 4 is not. At least
  // three blocks remain, because a line through two points has practically no residual and would
  // always win.
  while (used > 3) {
    LineFit smaller;
    if (!fitFirst(used - 1, smaller)) break;
    if (0.3 * kept.ssr > smaller.ssr) {
      kept = smaller;
      --used;
    } else {
      break;
    }
  }
  out.used = static_cast<int>(used);
  out.d0 = kept.intercept;
  out.slope = kept.slope;
  return true;
}

double BeadModelS(double mass, double vbar, double d0) {
  return mass * 1e13 * d0 * (1 - vbar * 0.99823) * 4.102734765389717e-11;
}
