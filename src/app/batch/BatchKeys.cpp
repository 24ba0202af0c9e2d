#include "app/batch/BatchKeys.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trimmed(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  return value;
}

// Letters to insert, delete or change to turn a into b, case ignored.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

constexpr std::string_view kScanFilePathStem = "ScanFilePath";

BatchKeyInfo Key(const char* name, BatchValueKind kind) {
  if (kind == BatchValueKind::Boolean) return {name, kind, {"TRUE", "FALSE"}};
  return {name, kind, {}};
}

BatchKeyInfo Choice(const char* name, std::vector<std::string> choices) {
  return {name, BatchValueKind::Choice, std::move(choices)};
}

}  // namespace

const std::vector<BatchKeyInfo>& BatchKeyTable() {
  using K = BatchValueKind;
  // "FittinAlgorithm" is an older misspelling that files still hold; the
  // correct key is read after it and wins when both are given.
  static const std::vector<BatchKeyInfo> table = {
      Key("AllDoneFlagFile", K::Path),
      Key("OutputResultsDirectory", K::Path),
      Key("DataDirectory", K::Path),
      Key("PassThrough", K::Text),
      Key("nIndividualScanFilePaths", K::Integer),
      Key("Channel", K::Text),
      Key("FirstScan", K::Integer),
      Key("LastScan", K::Integer),
      Key("ScanInterval", K::Integer),
      Key("ScanFilePath<n>", K::Path),
      Key("Meniscus", K::Real),
      Key("MeniscusLowerLimit", K::Real),
      Key("MeniscusUpperLimit", K::Real),
      Key("MeniscusFitted", K::Boolean),
      Key("Bottom", K::Real),
      Key("BottomLowerLimit", K::Real),
      Key("BottomUpperLimit", K::Real),
      Key("BottomFitted", K::Boolean),
      Key("LeftFitLimit", K::Real),
      Key("RightFitLimit", K::Real),
      Choice("Model", {"discrete", "cofs", "lsgofs", "flotationcofs"}),
      Choice("RegularizationType", {"maxent", "Tikhonov", "TP3"}),
      Key("RegularizationPvalue", K::Real),
      Key("StartingFrictionalRatio", K::Real),
      Key("FrictionalRatioFitted", K::Boolean),
      Key("BaselineFitted", K::Boolean),
      Key("RINoiseFitted", K::Boolean),
      Key("TINoiseFitted", K::Boolean),
      Key("Resolution", K::Integer),
      Key("Smin", K::Real),
      Key("Smax", K::Real),
      Key("FlotationDeconvolutionR", K::Real),
      Key("FlotationDeconvolutionD", K::Real),
      Key("FlotationMinS", K::Real),
      Key("FlotationMaxS", K::Real),
      Key("FlotationGridN", K::Integer),
      Key("FlotationOnly", K::Boolean),
      Key("GridfromFile", K::Boolean),
      Key("UseLogSpaceSgrid", K::Boolean),
      Key("Vbar", K::Real),
      Key("BufferDensity", K::Real),
      Key("BufferViscosity", K::Real),
      Key("SupressBaselineCorrelation", K::Boolean),
      Choice("FittinAlgorithm", {"Simplex", "Levenberg-Marquardt"}),
      Choice("FittingAlgorithm", {"Simplex", "Levenberg-Marquardt"}),
      Key("ShowResidualsHistogram", K::Boolean),
      Key("AutoRun", K::Boolean),
      Key("SimulateOnly", K::Boolean),
      Key("AutoExit", K::Boolean),
      Key("AutoFit", K::Boolean),
      Key("AutoSubtractSystematicNoise", K::Boolean),
      Key("NumberComputationThreads", K::Integer),
      Key("FilterDataSpikes", K::Boolean),
      Key("DataSpikeThreshold", K::Real),
      Key("CheckTimeStamps", K::Boolean),
      Key("LogSpacedSmin", K::Real),
      Key("SimulateS", K::Real),
      Key("SimulateD", K::Real),
      Key("SimulateC", K::Real),
      Key("SaveRadialScanFit", K::Boolean),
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
  const std::string_view word = Trimmed(value);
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
