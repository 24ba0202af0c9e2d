/*
 * Reads, writes, searches and sorts curves of paired x and y values held in two vectors. Access
 * goes through two raw pointers, which refer either to a caller's vectors or to the curve's own;
 * Points() bounds the loops over them. A file is parsed line by line into local arrays, and only
 * when all of it is good does ReplaceByOwned() swap in new vectors. The searches are linear scans,
 * some of which rely on ascending x, so SortByX() may have to come first.
 */
#include "numerics/CCurve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <numeric>
#include <utility>
#include <vector>

#include "numerics/NumberLines.h"
#include "platform/BoundedFileRead.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

void ReportUnopened(const std::string& path, const std::string& why = {}) {
  ErrorBox("\n\aAttention: could not open " + path + (why.empty() ? "" : " (" + why + ")"));
}

// The largest file of columns read: a curve of a million points.
constexpr std::size_t kLargestCurveFile = std::size_t{64} << 20;

// The carriage return counts as blank, so one left at the end of a line does not become part of
// its last number.
bool IsColumnBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The next column of a line: blanks, tabs, ";" or "," end it, and one ";" or
// "," directly after it is its separator, so a column that is skipped may be
// empty between two separators ("1,,3").
std::string_view NextColumn(std::string_view line, std::size_t& at) {
  while (at < line.size() && IsColumnBlank(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !IsColumnBlank(line[at]) && line[at] != ';' && line[at] != ',') ++at;
  // At the end of the line this is an empty view, so a missing column and an empty one look the
  // same to the caller.
  const std::string_view column = line.substr(start, at - start);
  if (at < line.size() && (line[at] == ';' || line[at] == ',')) ++at;
  return column;
}

// A line whose columns blanks separate has no "," or ";" inside a word, and
// one that ";" separates no ",": there the comma is a decimal comma, and
// taken as a separator it read "4,5<TAB>0,3" as 4 and 5. A separator right
// after a word ("1, 2") is no such comma. Empty, or the first such word with
// the line.
std::string DecimalCommaProblem(std::string_view line, int lineNumber) {
  const std::vector<std::string_view> words = LineWords(line);
  const bool semicolons = line.find(';') != std::string_view::npos;
  for (std::string_view word : words) {
    // One trailing separator is dropped before the search, so "1, 2" passes while "4,5 0,3" is
    // refused. A single word such as "1,2" passes too and is later split into two columns.
    const std::string_view inner = !word.empty() && (word.back() == ',' || word.back() == ';')
                                       ? word.substr(0, word.size() - 1)
                                       : word;
    const bool comma = inner.find(',') != std::string_view::npos;
    // The semicolon case searches the whole word rather than the trimmed one: "1,5;2" is refused
    // although it is a single word.
    if ((words.size() >= 2 && (comma || inner.find(';') != std::string_view::npos)) ||
        (semicolons && word.find(',') != std::string_view::npos))
      return LineWordProblem(lineNumber, word,
                             "where a comma stands inside a number (a decimal comma?): the line's "
                             "columns are separated otherwise, and it is not a number");
  }
  return {};
}

// Reads the columns xcol and ycol of one line; what follows ycol is not
// read. Every column up to ycol must be a whole number (a skipped one may be
// empty): a word that only begins with one ("7.82x") is damage, not a value.
std::string ReadColumnPair(std::string_view line, int lineNumber, int xcol, int ycol, float& x,
                           float& y) {
  // This has to precede the splitting, since NextColumn() would cut a decimal comma into two
  // plausible numbers without any error.
  if (std::string problem = DecimalCommaProblem(line, lineNumber); !problem.empty()) return problem;
  std::size_t at = 0;
  for (int column = 1; column <= ycol; ++column) {
    const std::string_view word = NextColumn(line, at);
    const bool wanted = column == xcol || column == ycol;
    if (word.empty()) {
      // With xcol 1 and ycol 3, "1,,3" gives x = 1 and y = 3. A blank line fails, because ycol is
      // wanted and finds nothing.
      if (!wanted) continue;
      return "line " + std::to_string(lineNumber) + " holds no value in column " +
             std::to_string(column);
    }
    float value = 0.0f;
    if (const std::string why = FloatWordProblem(word, value); !why.empty())
      return LineWordProblem(lineNumber, word, why + " (column " + std::to_string(column) + ")");
    if (column == xcol) x = value;
    if (column == ycol) y = value;
  }
  return {};
}

// NaN abscissae sort after every number, so the order stays a strict weak
// one whatever the data hold.
bool AbscissaBefore(float a, float b) {
  // Testing a first makes two NaNs equivalent: neither comes before the other, as a strict weak
  // order requires.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

// The owned pointers stay null, so destruction deletes nothing; both vectors must outlive the
// view.
CCurve::CCurve(CVector* x, CVector* y) : x_(x), y_(y) {}

CCurve::CCurve(std::unique_ptr<CVector> x, std::unique_ptr<CVector> y)
    : ownedX_(std::move(x)), ownedY_(std::move(y)), owns_(true) {
  // The addresses come from the members because the parameters are null once moved from.
  x_ = ownedX_.get();
  y_ = ownedY_.get();
}

// The offsets allow one-based arrays: count 3 with xfirst 1 reads xs[1] to xs[3]. A count of zero
// or less gives two owned vectors of length 0 and reads neither array.
CCurve::CCurve(const float* xs, const float* ys, int count, int xfirst, int yfirst) {
  const unsigned n = count > 0 ? static_cast<unsigned>(count) : 0u;
  ReplaceByOwned(n);
  for (unsigned i = 0; i < n; ++i) {
    (*x_)[i] = xs[xfirst + static_cast<int>(i)];
    (*y_)[i] = ys[yfirst + static_cast<int>(i)];
  }
}

CCurve::CCurve(CCurve&& other) noexcept {
  *this = std::move(other);
}

CCurve& CCurve::operator=(CCurve&& other) noexcept {
  if (this == &other) return *this;
  // Moving a unique_ptr leaves the vector at its address, so the raw pointers taken over below
  // stay valid. The source ends with null pointers and counts as having no points.
  ownedX_ = std::move(other.ownedX_);
  ownedY_ = std::move(other.ownedY_);
  x_ = std::exchange(other.x_, nullptr);
  y_ = std::exchange(other.y_, nullptr);
  owns_ = std::exchange(other.owns_, false);
  return *this;
}

// Vectors owned before are deleted here, so pointers obtained earlier from x() or y() of an owning
// curve dangle afterwards. Viewed vectors are merely let go of and remain with their owner.
void CCurve::ReplaceByOwned(unsigned count) {
  ownedX_ = std::make_unique<CVector>(count);
  ownedY_ = std::make_unique<CVector>(count);
  x_ = ownedX_.get();
  y_ = ownedY_.get();
  owns_ = true;
}

int CCurve::Points() const {
  // X() and Y() dereference without a check, so this 0 is what keeps loops away from null vectors.
  // Vectors of 5 and 3 values count as 3 points.
  if (!x_ || !y_) return 0;
  return static_cast<int>(std::min(x_->count(), y_->count()));
}

int CCurve::WriteFile(const std::string& path) const {
  platform::ReplacingFile file(path);
  if (!file) {
    ReportUnopened(path, file.Why());
    return 0;
  }
  for (int i = 0; i < Points(); ++i)
    std::fprintf(file.Stream(), "%e %e\n", static_cast<double>(X(i)), static_cast<double>(Y(i)));
  // Success is decided by the commit, not by the individual prints, whose results are not looked
  // at.
  if (file.Commit()) return 1;
  ErrorBox("\n\aAttention: could not write " + path + " (" + file.Why() + ")");
  return 0;
}

void WriteXYFile(const std::string& path, int n, const float* x, const float* y) {
  platform::ReplacingFile file(path);
  if (!file) {
    ReportUnopened(path, file.Why());
    return;
  }
  // The arrays are one-based, so element 0 is never read. "%f" keeps six decimals whatever the
  // size of the value, where WriteFile() keeps seven significant digits.
  for (int i = 1; i <= n; ++i)
    std::fprintf(file.Stream(), "%f %f\n", static_cast<double>(x[i]), static_cast<double>(y[i]));
  if (!file.Commit()) ErrorBox("\n\aAttention: could not write " + path + " (" + file.Why() + ")");
}

int CCurve::ReadFile(const std::string& path, int xcol, int ycol) {
  return ReadColumns(path, xcol, ycol, 1);
}

int CCurve::ReadFileAveraged(const std::string& path, int xcol, int ycol, int m) {
  assert(m >= 1);
  // The check remains where assertions are compiled out. With m = 0 no group would ever fill, and
  // the whole file would collapse into one mean.
  if (m < 1) return 0;
  return ReadColumns(path, xcol, ycol, m);
}

// Every line counts, a blank one too: the file is read whole or not at all,
// and a failure leaves the curve as it was.
int CCurve::ReadColumns(const std::string& path, int xcol, int ycol, int m) {
  // ReadColumnPair() stops after ycol, so an xcol beyond it would never be reached and x would
  // stay 0.
  assert(xcol >= 1 && xcol < ycol);
  std::string text;
  if (const FileReadResult read = ReadBoundedRegularFile(path, kLargestCurveFile, text);
      read != FileReadResult::Read) {
    ReportUnopened(path, read == FileReadResult::CannotOpen
                             ? std::string()
                             : FileReadProblem(read, kLargestCurveFile));
    return 0;
  }
  std::vector<float> xs, ys;
  double sumX = 0.0, sumY = 0.0;
  int inGroup = 0;
  if (text.empty()) {
    ErrorBox("\n\aAttention: " + path + " is empty: it holds no point");
    return 0;
  }
  NumberTextLines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    float x = 0.0f, y = 0.0f;
    if (const std::string problem = ReadColumnPair(line, lines.Number(), xcol, ycol, x, y);
        !problem.empty()) {
      ErrorBox("\n\aAttention: " + path + " is damaged: " + problem + "; nothing of it is read");
      return 0;
    }
    sumX += x;
    sumY += y;
    if (++inGroup == m) {
      xs.push_back(static_cast<float>(sumX / inGroup));
      ys.push_back(static_cast<float>(sumY / inGroup));
      sumX = sumY = 0.0;
      inGroup = 0;
    }
  }
  // The incomplete last group is divided by its own size, not by m.
  if (inGroup > 0) {
    xs.push_back(static_cast<float>(sumX / inGroup));
    ys.push_back(static_cast<float>(sumY / inGroup));
  }
  // The curve changes only from here on. A view becomes an owner, and the vectors it showed keep
  // their old contents.
  ReplaceByOwned(static_cast<unsigned>(xs.size()));
  std::copy(xs.begin(), xs.end(), x_->data());
  std::copy(ys.begin(), ys.end(), y_->data());
  return 1;
}

float CCurve::XAtMaxY() const {
  const int n = Points();
  if (n == 0) return 0.0f;
  int best = 0;
  // The strict comparison keeps the first of several equal maxima.
  for (int i = 1; i < n; ++i)
    if (Y(i) > Y(best)) best = i;
  return X(best);
}

float CCurve::MinYInWindow(float x0, float x1) const {
  return MinYInWindow(x0, x1, 0, Points());
}

float CCurve::MaxYInWindow(float x0, float x1) const {
  return MaxYInWindow(x0, x1, 0, Points());
}

float CCurve::MinYInWindow(float x0, float x1, int first, int last) const {
  first = std::max(first, 0);
  last = std::min(last, Points());
  // The flag lets the first point in the window set m; otherwise the starting 0 would beat every
  // positive y. An empty window returns 0, which looks the same as a true minimum of 0.
  bool found = false;
  float m = 0.0f;
  // The scan ends at the first x beyond x1, so later points are missed unless x ascends. A NaN x
  // does not end it, but fails the x0 test and is skipped.
  for (int i = first; i < last && !(X(i) > x1); ++i)
    if (X(i) >= x0 && (!found || Y(i) < m)) m = Y(i), found = true;
  return m;
}

float CCurve::MaxYInWindow(float x0, float x1, int first, int last) const {
  first = std::max(first, 0);
  last = std::min(last, Points());
  bool found = false;
  float m = 0.0f;
  for (int i = first; i < last && !(X(i) > x1); ++i)
    if (X(i) >= x0 && (!found || Y(i) > m)) m = Y(i), found = true;
  return m;
}

float CCurve::MeanYInWindow(float x0, float x1) const {
  double sum = 0.0;
  // All points are visited here, so x may be in any order.
  int inside = 0;
  for (int i = 0; i < Points(); ++i)
    if (X(i) >= x0 && X(i) <= x1) sum += Y(i), ++inside;
  return inside ? static_cast<float>(sum / inside) : 0.0f;
}

int CCurve::NearestXIndex(float x) const {
  // A tie goes to the lower index. An empty curve also gives 0, which is then no valid index, so
  // callers must check for points first.
  int best = 0;
  for (int i = 1; i < Points(); ++i)
    if (std::fabs(X(i) - x) < std::fabs(X(best) - x)) best = i;
  return best;
}

int CCurve::NearestPointByX(float x, float* xout, float* yout) const {
  const int i = NearestXIndex(x);
  // On an empty curve the outputs keep whatever the caller had in them.
  if (Points() > 0) {
    if (xout) *xout = X(i);
    if (yout) *yout = Y(i);
  }
  return i;
}

int CCurve::NearestPointByY(float y, float* xout, float* yout) const {
  int best = 0;
  for (int i = 1; i < Points(); ++i)
    if (std::fabs(Y(i) - y) < std::fabs(Y(best) - y)) best = i;
  if (Points() > 0) {
    if (xout) *xout = X(best);
    if (yout) *yout = Y(best);
  }
  return best;
}

int CCurve::NearestPoint(float x, float y, float* xout, float* yout) const {
  // The square root is left out because it would not change which point is nearest. Both axes
  // weigh equally, so the one with the larger numbers dominates.
  auto distance = [&](int i) {
    const float dx = x - X(i), dy = y - Y(i);
    return dx * dx + dy * dy;
  };
  int best = 0;
  for (int i = 1; i < Points(); ++i)
    if (distance(i) < distance(best)) best = i;
  if (Points() > 0) {
    if (xout) *xout = X(best);
    if (yout) *yout = Y(best);
  }
  return best;
}

float CCurve::YAt(float x) const {
  const int n = Points();
  assert(n >= 2);
  if (n < 2) return n == 1 ? Y(0) : 0.0f;
  const int i = NearestXIndex(x);
  // An exact hit returns its own y without any division.
  if (X(i) == x) return Y(i);
  // The nearest point may lie on either side of x, so its partner is chosen by direction, assuming
  // ascending x. For x 1, 2, 4 and y 10, 20, 40, x = 2.5 is nearest to 2 and pairs with 4: 20 + 20
  // * 0.5 / 2 = 25. At x = 5 the last two points give 50.
  int a = i, b = i + 1;
  if (x < X(i))
    a = std::max(i - 1, 0), b = a + 1;
  else if (i == n - 1)
    a = n - 2, b = n - 1;
  return Y(a) + (Y(b) - Y(a)) * (x - X(a)) / (X(b) - X(a));
}

int CCurve::FindPeaks(float* xs, float* ys, int* indices, int maxCount, int n) const {
  if (maxCount < 1 || n < 1 || !xs || !ys) return 0;
  std::vector<int> peaks;
  // Points within n of either end lack neighbours to compare and are never peaks. A flat top
  // yields none either, since the comparison is strict.
  for (int i = n; i < Points() - n; ++i) {
    bool peak = true;
    for (int k = 1; k <= n && peak; ++k) peak = Y(i) > Y(i - k) && Y(i) > Y(i + k);
    if (peak) peaks.push_back(i);
  }
  // Highest first; equal heights keep their order along x.
  std::stable_sort(peaks.begin(), peaks.end(), [this](int a, int b) { return Y(a) > Y(b); });
  const int written = std::min(maxCount, static_cast<int>(peaks.size()));
  // Slot 0 stays untouched, so the arrays need room for maxCount + 1 values. For y 1, 3, 2, 5, 4
  // and n = 1, ys[1] = 5 with indices[1] = 4, then ys[2] = 3 with indices[2] = 2.
  for (int k = 1; k <= written; ++k) {
    const int i = peaks[static_cast<std::size_t>(k - 1)];
    xs[k] = X(i);
    ys[k] = Y(i);
    if (indices) indices[k] = i + 1;
  }
  return written;
}

void CCurve::SortByX() {
  const int n = Points();
  if (n < 2) return;
  // Sorting positions instead of values lets one order be applied to both vectors.
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return AbscissaBefore(X(a), X(b)); });
  // The sorted values are gathered first, since writing in place would overwrite points still to
  // be moved.
  std::vector<float> xs(order.size()), ys(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) xs[k] = X(order[k]), ys[k] = Y(order[k]);
  // The values go back through the raw pointers, so sorting a view reorders its owner's vectors.
  // Points beyond the shorter vector's length stay where they are.
  for (std::size_t k = 0; k < order.size(); ++k) {
    (*x_)[static_cast<unsigned>(k)] = xs[k];
    (*y_)[static_cast<unsigned>(k)] = ys[k];
  }
}
