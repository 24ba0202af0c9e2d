#include "app/batch/BatchKeys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

#include "platform/AsciiCase.h"

namespace {

char FoldedLetter(char c) {
  return platform::AsciiLower(c);
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldedLetter(x) == FoldedLetter(y);
         });
}

std::string_view WithoutSurroundingBlanks(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  return value;
}

// Letters to insert, delete or change to turn a into b, case ignored. The
// table is filled a row per letter of a, each row kept less its row number:
// so kept, an entry never grows from one row to the next and lies within
// the length of b on either side of 0, so the rows soon stop changing. A
// letter that leaves the row as it is leaves it so again until the row
// changes, and once every letter of a does, the rest of a changes nothing:
// an unknown tag name of megabytes costs a pass over it, not its length
// times every key's.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::array<bool, 256> inA{};
  std::size_t lettersOfA = 0;
  for (const char c : a) {
    bool& seen = inA[static_cast<unsigned char>(FoldedLetter(c))];
    if (!seen) ++lettersOfA;
    seen = true;
  }
  using Entry = std::ptrdiff_t;
  std::vector<Entry> row(b.size() + 1), next(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<Entry>(j);
  std::array<bool, 256> unchanging{};
  std::size_t unchangingLetters = 0;
  for (std::size_t i = 0; i < a.size() && unchangingLetters < lettersOfA; ++i) {
    const char letter = FoldedLetter(a[i]);
    bool& same = unchanging[static_cast<unsigned char>(letter)];
    if (same) continue;
    next[0] = 0;
    for (std::size_t j = 1; j <= b.size(); ++j)
      next[j] = std::min(
          {row[j], next[j - 1] + 1, row[j - 1] - (letter == FoldedLetter(b[j - 1]) ? 1 : 0)});
    if (next == row) {
      same = true;
      ++unchangingLetters;
      continue;
    }
    std::swap(row, next);
    unchanging.fill(false);
    unchangingLetters = 0;
  }
  return static_cast<std::size_t>(row[b.size()] + static_cast<Entry>(a.size()));
}

constexpr std::string_view kScanFilePathStem = "ScanFilePath";

BatchKeyInfo PlainKey(const char* name, BatchValueKind kind) {
  if (kind == BatchValueKind::Boolean) return {name, kind, {"TRUE", "FALSE"}};
  return {name, kind, {}};
}

BatchKeyInfo ChoiceKey(const char* name, std::vector<std::string> choices) {
  return {name, BatchValueKind::Choice, std::move(choices)};
}

}  // namespace

const std::vector<BatchKeyInfo>& BatchKeyTable() {
  using K = BatchValueKind;
  // "FittinAlgorithm" is an older misspelling that files still hold; the
  // correct key is read after it and wins when both are given.
  static const std::vector<BatchKeyInfo> table = {
      PlainKey("AllDoneFlagFile", K::Path),
      PlainKey("OutputResultsDirectory", K::Path),
      PlainKey("DataDirectory", K::Path),
      PlainKey("PassThrough", K::Text),
      PlainKey("nIndividualScanFilePaths", K::Integer),
      PlainKey("Channel", K::Text),
      PlainKey("FirstScan", K::Integer),
      PlainKey("LastScan", K::Integer),
      PlainKey("ScanInterval", K::Integer),
      PlainKey("ScanFilePath<n>", K::Path),
      PlainKey("Meniscus", K::Real),
      PlainKey("MeniscusLowerLimit", K::Real),
      PlainKey("MeniscusUpperLimit", K::Real),
      PlainKey("MeniscusFitted", K::Boolean),
      PlainKey("Bottom", K::Real),
      PlainKey("BottomLowerLimit", K::Real),
      PlainKey("BottomUpperLimit", K::Real),
      PlainKey("BottomFitted", K::Boolean),
      PlainKey("LeftFitLimit", K::Real),
      PlainKey("RightFitLimit", K::Real),
      ChoiceKey("Model", {"discrete", "cofs", "lsgofs", "flotationcofs"}),
      ChoiceKey("RegularizationType", {"maxent", "Tikhonov", "TP3"}),
      PlainKey("RegularizationPvalue", K::Real),
      PlainKey("StartingFrictionalRatio", K::Real),
      PlainKey("FrictionalRatioFitted", K::Boolean),
      PlainKey("BaselineFitted", K::Boolean),
      PlainKey("RINoiseFitted", K::Boolean),
      PlainKey("TINoiseFitted", K::Boolean),
      PlainKey("Resolution", K::Integer),
      PlainKey("Smin", K::Real),
      PlainKey("Smax", K::Real),
      PlainKey("FlotationDeconvolutionR", K::Real),
      PlainKey("FlotationDeconvolutionD", K::Real),
      PlainKey("FlotationMinS", K::Real),
      PlainKey("FlotationMaxS", K::Real),
      PlainKey("FlotationGridN", K::Integer),
      PlainKey("FlotationOnly", K::Boolean),
      PlainKey("GridfromFile", K::Boolean),
      PlainKey("UseLogSpaceSgrid", K::Boolean),
      PlainKey("Vbar", K::Real),
      PlainKey("BufferDensity", K::Real),
      PlainKey("BufferViscosity", K::Real),
      PlainKey("SupressBaselineCorrelation", K::Boolean),
      ChoiceKey("FittinAlgorithm", {"Simplex", "Levenberg-Marquardt"}),
      ChoiceKey("FittingAlgorithm", {"Simplex", "Levenberg-Marquardt"}),
      PlainKey("ShowResidualsHistogram", K::Boolean),
      PlainKey("AutoRun", K::Boolean),
      PlainKey("SimulateOnly", K::Boolean),
      PlainKey("AutoExit", K::Boolean),
      PlainKey("AutoFit", K::Boolean),
      PlainKey("AutoSubtractSystematicNoise", K::Boolean),
      PlainKey("NumberComputationThreads", K::Integer),
      PlainKey("FilterDataSpikes", K::Boolean),
      PlainKey("DataSpikeThreshold", K::Real),
      PlainKey("CheckTimeStamps", K::Boolean),
      PlainKey("LogSpacedSmin", K::Real),
      PlainKey("SimulateS", K::Real),
      PlainKey("SimulateD", K::Real),
      PlainKey("SimulateC", K::Real),
      PlainKey("SaveRadialScanFit", K::Boolean),
  };
  return table;
}

const BatchKeyInfo* FindBatchKey(std::string_view name, int* number) {
  if (number) *number = 0;
  if (name.size() > kScanFilePathStem.size() &&
      SameLetters(name.substr(0, kScanFilePathStem.size()), kScanFilePathStem)) {
    const std::string_view digits = name.substr(kScanFilePathStem.size());
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Written as the reader writes it: no sign, no leading zero.
    if (error == std::errc() && end == digits.data() + digits.size() && n >= 1 &&
        digits.front() != '0') {
      if (number) *number = n;
      for (const BatchKeyInfo& key : BatchKeyTable())
        if (key.name == "ScanFilePath<n>") return &key;
    }
    return nullptr;
  }
  for (const BatchKeyInfo& key : BatchKeyTable())
    if (SameLetters(key.name, name)) return &key;
  return nullptr;
}

std::string NearestBatchKey(std::string_view name) {
  std::string nearest;
  std::size_t best = static_cast<std::size_t>(-1);
  for (const BatchKeyInfo& key : BatchKeyTable()) {
    const std::string candidate = key.name == "ScanFilePath<n>" ? "ScanFilePath1" : key.name;
    const std::size_t d = EditDistance(name, candidate);
    if (d < best) {
      best = d;
      nearest = key.name;
    }
  }
  return nearest;
}

std::optional<std::string> AcceptedChoice(const BatchKeyInfo& key, std::string_view value) {
  const std::string_view word = WithoutSurroundingBlanks(value);
  for (const std::string& choice : key.choices)
    if (SameLetters(choice, word)) return choice;
  return std::nullopt;
}

std::string AcceptedChoicesText(const BatchKeyInfo& key) {
  std::string text;
  for (std::size_t k = 0; k < key.choices.size(); ++k) {
    if (k > 0) text += k + 1 == key.choices.size() ? " or " : ", ";
    text += key.choices[k];
  }
  return text;
}
