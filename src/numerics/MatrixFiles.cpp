#include "numerics/MatrixFiles.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "numerics/NumberLines.h"
#include "numerics/OneBasedArrays.h"
#include "platform/FileHandle.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

FileHandle Open(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode));
}

template <class T>
bool WriteLines(T** m, int nrl, int nrh, int ncl, int nch, bool transposed,
                const std::string& path) {
  platform::ReplacingFile file(path);
  if (!file) {
    ErrorBox("\n\aAttention: could not open " + path + " (" + file.Why() + ")");
    return false;
  }
  const int lines = transposed ? nch - ncl + 1 : nrh - nrl + 1;
  const int values = transposed ? nrh - nrl + 1 : nch - ncl + 1;
  for (int k = 0; k < lines; ++k) {
    for (int j = 0; j < values; ++j) {
      const T value = transposed ? m[nrl + j][ncl + k] : m[nrl + k][ncl + j];
      std::fprintf(file.Stream(), "\t%f", static_cast<double>(value));
    }
    std::fputc('\n', file.Stream());
  }
  if (!file.Commit()) {
    ErrorBox("\n\aAttention: could not write to " + path + " (" + file.Why() + ")");
    return false;
  }
  return true;
}

// The whole text of a file, or nothing when it cannot be opened or read.
std::optional<std::string> LoadText(const std::string& path) {
  FileHandle file = Open(path, "r");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (std::ferror(file.get())) return std::nullopt;
  return text;
}

// Lines of a text: every line end closes one, a last line without an end
// counts too, and an empty text is one (empty) line. A line counts once
// however long it is: the matrix files this program writes hold a line per
// row, and a wide row must read back as one line, not as several.
int CountLines(const std::string& text) {
  int lines = 0;
  for (char ch : text)
    if (ch == '\n') ++lines;
  if (text.empty() || text.back() != '\n') ++lines;
  return lines;
}

// Why the line of a table cannot give its ncols values; empty when values
// holds them. Every wanted word must be a number through and through ("3x"
// is damage, not 3); what follows them on the line is not read.
std::string TableLineProblem(std::string_view line, int number, int ncols, float* values) {
  const std::vector<std::string_view> words = LineWords(line);
  if (static_cast<int>(words.size()) < ncols)
    return "line " + std::to_string(number) + " holds " + std::to_string(words.size()) +
           " of the " + std::to_string(ncols) + " values a line takes";
  for (int c = 0; c < ncols; ++c)
    if (const std::string why = FloatWordProblem(words[static_cast<std::size_t>(c)], values[c]);
        !why.empty())
      return LineWordProblem(number, words[static_cast<std::size_t>(c)], why);
  return {};
}

// Reads a table of lines with ncols numbers each; store(line, column, value)
// receives them. Returns the number of lines, or nothing after the message,
// which names the first damaged line and word.
template <class Store>
std::optional<int> ReadTable(const std::string& path, int ncols, const std::string& text, int lines,
                             Store store) {
  NumberTextLines reader(text);
  std::vector<float> values(static_cast<std::size_t>(ncols));
  for (int l = 1; l <= lines; ++l) {
    std::string_view line;
    reader.Next(line);
    if (const std::string problem = TableLineProblem(line, l, ncols, values.data());
        !problem.empty()) {
      ErrorBox("\n\aAttention: could not read from " + path + ": " + problem);
      return std::nullopt;
    }
    for (int c = 1; c <= ncols; ++c) store(l, c, values[static_cast<std::size_t>(c - 1)]);
  }
  return lines;
}

enum class Layout { kColumnsAsRows, kRowsAsRows };

float** ReadTableFile(const std::string& path, int ncols, int& count, Layout layout) {
  assert(ncols >= 1);
  count = 0;
  const std::optional<std::string> text = LoadText(path);
  if (!text) {
    ErrorBox("\n\aAttention: could not open " + path);
    return nullptr;
  }
  const int lines = CountLines(*text);
  const bool columnsAsRows = layout == Layout::kColumnsAsRows;
  // Read into owned scratch first, so that a failure leaves nothing to free.
  OneBasedMatrix<float> table(1, lines, 1, ncols);
  if (!ReadTable(path, ncols, *text, lines,
                 [&](int l, int c, float value) { table[l][c] = value; }))
    return nullptr;
  float** m = columnsAsRows ? matrix(1, ncols, 1, lines) : matrix(1, lines, 1, ncols);
  for (int l = 1; l <= lines; ++l)
    for (int c = 1; c <= ncols; ++c) (columnsAsRows ? m[c][l] : m[l][c]) = table[l][c];
  count = lines;
  return m;
}

}  // namespace

bool WriteMatrixFile(float** m, int nrl, int nrh, int ncl, int nch, const std::string& path) {
  return WriteLines(m, nrl, nrh, ncl, nch, false, path);
}

bool WriteDMatrixFile(double** m, int nrl, int nrh, int ncl, int nch, const std::string& path) {
  return WriteLines(m, nrl, nrh, ncl, nch, false, path);
}

bool WriteMatrixFileTransposed(float** m, int nrl, int nrh, int ncl, int nch,
                               const std::string& path) {
  return WriteLines(m, nrl, nrh, ncl, nch, true, path);
}

bool WriteDMatrixFileTransposed(double** m, int nrl, int nrh, int ncl, int nch,
                                const std::string& path) {
  return WriteLines(m, nrl, nrh, ncl, nch, true, path);
}

void WriteFloatColumn(const std::string& path, const float* v, int last, int first) {
  platform::ReplacingFile file(path);
  if (!file) {
    ErrorBox("\nAttention: could not open " + path + " (" + file.Why() + ")");
    return;
  }
  for (int i = first; i <= last; ++i)
    std::fprintf(file.Stream(), "%f\n", static_cast<double>(v[i]));
  if (!file.Commit()) ErrorBox("\nAttention: could not write to " + path + " (" + file.Why() + ")");
}

float** ReadColumnsFile(const std::string& path, int ncols, int& count) {
  return ReadTableFile(path, ncols, count, Layout::kColumnsAsRows);
}

float** ReadRowsFile(const std::string& path, int ncols, int& count) {
  return ReadTableFile(path, ncols, count, Layout::kRowsAsRows);
}

float* ReadFloatColumn(const std::string& path, int& last, int first) {
  last = first - 1;
  const std::optional<std::string> text = LoadText(path);
  if (!text) {
    ErrorBox("\n\aAttention: could not open " + path);
    return nullptr;
  }
  const int lines = CountLines(*text);
  OneBasedArray<float> read(1, lines);
  NumberTextLines reader(*text);
  for (int l = 1; l <= lines; ++l) {
    std::string_view line;
    reader.Next(line);
    const std::vector<std::string_view> words = LineWords(line);
    std::string problem;
    if (words.empty())
      problem = "line " + std::to_string(l) + " holds no value";
    else if (const std::string why = FloatWordProblem(words.front(), read[l]); !why.empty())
      problem = LineWordProblem(l, words.front(), why);
    if (!problem.empty()) {
      ErrorBox("\n\aAttention: could not read from " + path + ": " + problem);
      return nullptr;
    }
  }
  last = first + lines - 1;
  float* v = vector(first, last);
  for (int l = 1; l <= lines; ++l) v[first + l - 1] = read[l];
  return v;
}
