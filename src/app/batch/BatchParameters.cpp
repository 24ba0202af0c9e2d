#include "app/batch/BatchParameters.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/batch/BatchKeys.h"
#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchSettingsChecks.h"
#include "app/batch/BatchSignals.h"
#include "app/batch/BatchStatus.h"
#include "app/batch/BatchTagSearch.h"
#include "app/batch/BatchText.h"
#include "data/LoadMessages.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "platform/Platform.h"

std::unique_ptr<CIniCustomPars> IniCustomPars;

namespace {

// The keys that place the report and the flag file.
bool PlacesReportOrFlag(const std::string& key) {
  return key == "AllDoneFlagFile" || key == "OutputResultsDirectory";
}

// Reads the keys of one file, each found by its own name whatever its
// letter case (see BatchKeys.h).
class TagReader {
 public:
  explicit TagReader(std::vector<BatchElement> elements) : elements_(std::move(elements)) {}

  bool Text(const std::string& key, std::string& field, std::size_t maxLength) {
    const std::string* value = Find(key);
    if (value == nullptr || value->size() > maxLength) return false;
    field = *value;
    return true;
  }
  bool Text(const std::string& key, std::optional<std::string>& field) {
    const std::string* value = Find(key);
    if (value == nullptr) return false;
    field = *value;
    return true;
  }
  bool Real(const std::string& key, float& field) { return Convert(key, {.real = &field}); }
  bool Integer(const std::string& key, int& field) { return Convert(key, {.integer = &field}); }
  // A switch or a choice: one of the key's words, or false with
  // unaccepted set.
  bool Choice(const BatchKeyInfo& key, std::string& field) {
    const std::string* value = Find(key.name);
    if (value == nullptr) return false;
    const std::optional<std::string> word = AcceptedChoice(key, *value);
    if (!word) {
      unaccepted_ = key.name + ": \"" + Excerpt(*value) + "\" is not an accepted value; " +
                    key.name + " takes " + AcceptedChoicesText(key);
      return false;
    }
    field = *word;
    return true;
  }
  const std::string& Unaccepted() const { return unaccepted_; }

  // Why the key could not be read, for the refusal: missing, or a value
  // that is no number in range (or, for a text, too long).
  std::string Problem(const std::string& key) const {
    const std::string* value = Find(key);
    if (value == nullptr) return key + " is missing";
    const BatchKeyInfo* info = FindBatchKey(key);
    const bool number = info != nullptr && (info->kind == BatchValueKind::Integer ||
                                            info->kind == BatchValueKind::Real);
    if (number && !IsWholeNumber(*value) && !value->empty())
      return key + ": \"" + Excerpt(*value) +
             "\" cannot be read as its value (a number is written with a decimal point and "
             "without a unit)";
    // A text longer than its key takes: the rule, not a value that cannot
    // be read.
    const bool path = info != nullptr && info->kind == BatchValueKind::Path;
    const bool placing = path && PlacesReportOrFlag(key);
    const std::size_t most = placing            ? BatchPlacingPathLength
                             : path             ? BatchPathLength
                             : key == "Channel" ? BatchChannelLength
                                                : 0;
    if (most > 0 && value->size() > most)
      return key + ": \"" + Excerpt(*value) + (value->size() > 40 ? "..." : "") + "\" is " +
             std::to_string(value->size()) + " characters long; " + key + " takes at most " +
             std::to_string(most) + " characters" +
             (placing ? " (the longest path the system opens)"
              : path  ? " (the longest path a parameter file can name)"
                      : " (the extension of the numbered scan files, e.g. RA1)");
    return key + ": \"" + Excerpt(*value) + "\" cannot be read as its value";
  }
  bool Present(const std::string& key) const { return Find(key) != nullptr; }
  const std::vector<BatchElement>& Elements() const { return elements_; }

 private:
  static std::string Excerpt(const std::string& value) {
    std::string shown = TextPrefix(value, 40);
    for (char& c : shown)
      if (c == '\n') c = ' ';
    return shown;
  }
  const std::string* Find(const std::string& key) const {
    for (const BatchElement& e : elements_)
      if (e.key == key) return &e.value;
    return nullptr;
  }
  // A number of the file is the whole value: "0,68" is not read as 0.
  bool Convert(const std::string& key, const TagValueOutputs& outputs) const {
    const std::string* value = Find(key);
    return value != nullptr && IsWholeNumber(*value) && ConvertTagValue(*value, outputs);
  }

  std::vector<BatchElement> elements_;
  std::string unaccepted_;
};

struct NameField {
  std::string CIniCustomPars::*field;
};

using OptionalField =
    std::variant<float CIniCustomPars::*, int CIniCustomPars::*, bool CIniCustomPars::*, NameField>;

struct OptionalKey {
  const char* key;
  OptionalField field;
};

// The optional keys in the order they are looked up. "FittinAlgorithm" is an
// old misspelling still accepted; the correct key comes later and so wins.
const OptionalKey OptionalKeys[] = {
    {"Meniscus", &CIniCustomPars::Meniscus},
    {"MeniscusLowerLimit", &CIniCustomPars::MeniscusLowerLimit},
    {"MeniscusUpperLimit", &CIniCustomPars::MeniscusUpperLimit},
    {"MeniscusFitted", &CIniCustomPars::MeniscusFitted},
    {"Bottom", &CIniCustomPars::Bottom},
    {"BottomLowerLimit", &CIniCustomPars::BottomLowerLimit},
    {"BottomUpperLimit", &CIniCustomPars::BottomUpperLimit},
    {"BottomFitted", &CIniCustomPars::BottomFitted},
    {"LeftFitLimit", &CIniCustomPars::LeftFitLimit},
    {"RightFitLimit", &CIniCustomPars::RightFitLimit},
    {"Model", NameField{&CIniCustomPars::Model}},
    {"RegularizationType", NameField{&CIniCustomPars::RegularizationType}},
    {"RegularizationPvalue", &CIniCustomPars::RegularizationPvalue},
    {"StartingFrictionalRatio", &CIniCustomPars::StartingFrictionalRatio},
    {"FrictionalRatioFitted", &CIniCustomPars::FrictionalRatioFitted},
    {"BaselineFitted", &CIniCustomPars::BaselineFitted},
    {"RINoiseFitted", &CIniCustomPars::RINoiseFitted},
    {"TINoiseFitted", &CIniCustomPars::TINoiseFitted},
    {"Resolution", &CIniCustomPars::Resolution},
    {"Smin", &CIniCustomPars::Smin},
    {"Smax", &CIniCustomPars::Smax},
    {"FlotationDeconvolutionR", &CIniCustomPars::FlotationDeconvolutionR},
    {"FlotationDeconvolutionD", &CIniCustomPars::FlotationDeconvolutionD},
    {"FlotationMinS", &CIniCustomPars::FlotationMinS},
    {"FlotationMaxS", &CIniCustomPars::FlotationMaxS},
    {"FlotationGridN", &CIniCustomPars::FlotationGridN},
    {"FlotationOnly", &CIniCustomPars::FlotationOnly},
    {"GridfromFile", &CIniCustomPars::GridfromFile},
    {"UseLogSpaceSgrid", &CIniCustomPars::UseLogSpaceSgrid},
    {"Vbar", &CIniCustomPars::Vbar},
    {"BufferDensity", &CIniCustomPars::BufferDensity},
    {"BufferViscosity", &CIniCustomPars::BufferViscosity},
    {"SupressBaselineCorrelation", &CIniCustomPars::SupressBaselineCorrelation},
    {"FittinAlgorithm", NameField{&CIniCustomPars::FittingAlgorithm}},
    {"FittingAlgorithm", NameField{&CIniCustomPars::FittingAlgorithm}},
    {"ShowResidualsHistogram", &CIniCustomPars::ShowResidualsHistogram},
    {"AutoRun", &CIniCustomPars::AutoRun},
    {"SimulateOnly", &CIniCustomPars::SimulateOnly},
    {"AutoExit", &CIniCustomPars::AutoExit},
    {"AutoFit", &CIniCustomPars::AutoFit},
    {"AutoSubtractSystematicNoise", &CIniCustomPars::AutoSubtractSystematicNoise},
    {"NumberComputationThreads", &CIniCustomPars::NumberComputationThreads},
    {"FilterDataSpikes", &CIniCustomPars::FilterDataSpikes},
    {"DataSpikeThreshold", &CIniCustomPars::DataSpikeThreshold},
    {"CheckTimeStamps", &CIniCustomPars::CheckTimeStamps},
    {"LogSpacedSmin", &CIniCustomPars::LogSpacedSmin},
    {"SimulateS", &CIniCustomPars::SimulateS},
    {"SimulateD", &CIniCustomPars::SimulateD},
    {"SimulateC", &CIniCustomPars::SimulateC},
    {"SaveRadialScanFit", &CIniCustomPars::SaveRadialScanFit},
};

// False when the key holds a number that cannot be read or a word its key
// does not take: read as 0 or left at its default, it would silently change
// the analysis.
bool ReadOptionalKey(TagReader& reader, const OptionalKey& entry, CIniCustomPars& record) {
  if (!reader.Present(entry.key)) return true;
  const BatchKeyInfo* key = FindBatchKey(entry.key);
  assert(key != nullptr);
  return std::visit(
      [&](auto field) {
        using Field = decltype(field);
        if constexpr (std::is_same_v<Field, float CIniCustomPars::*>) {
          return reader.Real(entry.key, record.*field);
        } else if constexpr (std::is_same_v<Field, int CIniCustomPars::*>) {
          return reader.Integer(entry.key, record.*field);
        } else if constexpr (std::is_same_v<Field, bool CIniCustomPars::*>) {
          std::string word;
          if (!reader.Choice(*key, word)) return false;
          record.*field = word == "TRUE";
          return true;
        } else {
          return reader.Choice(*key, record.*(field.field));
        }
      },
      entry.field);
}

std::string OutsideRange(const char* key, long long value, long long low, long long high) {
  return std::string(key) + " " + std::to_string(value) + " is outside the range " +
         std::to_string(low) + " to " + std::to_string(high);
}

// The counts that size the run, against their ranges; empty when all fit.
std::string CountProblem(const CIniCustomPars& r) {
  if (r.nIndividualScanFilePaths < 0 || r.nIndividualScanFilePaths > BatchMaxScans)
    return OutsideRange("nIndividualScanFilePaths", r.nIndividualScanFilePaths, 0, BatchMaxScans);
  if (r.nIndividualScanFilePaths < 2) {
    if (r.FirstScan < 1 || r.FirstScan > BatchMaxScanNumber)
      return OutsideRange("FirstScan", r.FirstScan, 1, BatchMaxScanNumber);
    if (r.LastScan < 1 || r.LastScan > BatchMaxScanNumber)
      return OutsideRange("LastScan", r.LastScan, 1, BatchMaxScanNumber);
    if (r.ScanInterval < 1 || r.ScanInterval > BatchMaxScanNumber)
      return OutsideRange("ScanInterval", r.ScanInterval, 1, BatchMaxScanNumber);
    const long long scans =
        r.LastScan >= r.FirstScan ? (r.LastScan - r.FirstScan) / r.ScanInterval + 1 : 0;
    if (scans > BatchMaxScans)
      return "FirstScan " + std::to_string(r.FirstScan) + " to LastScan " +
             std::to_string(r.LastScan) + " in steps of ScanInterval " +
             std::to_string(r.ScanInterval) + " names " + std::to_string(scans) +
             " scans, more than " + std::to_string(BatchMaxScans);
  }
  if (r.Resolution < BatchMinResolution || r.Resolution > BatchMaxResolution)
    return OutsideRange("Resolution", r.Resolution, BatchMinResolution, BatchMaxResolution);
  if (r.FlotationGridN < BatchMinResolution || r.FlotationGridN > BatchMaxResolution)
    return OutsideRange("FlotationGridN", r.FlotationGridN, BatchMinResolution, BatchMaxResolution);
  if (r.NumberComputationThreads > BatchMaxThreads)
    return OutsideRange("NumberComputationThreads", r.NumberComputationThreads, 1, BatchMaxThreads);
  return {};
}

// The scans: two or more explicit paths, or else numbered files of a folder.
// On failure, problem names the key.
bool ReadScanList(TagReader& reader, CIniCustomPars& record, std::string& problem) {
  if (!reader.Integer("nIndividualScanFilePaths", record.nIndividualScanFilePaths) &&
      reader.Present("nIndividualScanFilePaths")) {
    problem = reader.Problem("nIndividualScanFilePaths");
    return false;
  }
  const int count = record.nIndividualScanFilePaths;
  if (count < 2) {
    if (!reader.Text("Channel", record.Channel, BatchChannelLength)) {
      problem = reader.Problem("Channel");
      return false;
    }
    for (auto [key, field] :
         {std::pair{"FirstScan", &record.FirstScan}, std::pair{"LastScan", &record.LastScan},
          std::pair{"ScanInterval", &record.ScanInterval}}) {
      if (!reader.Integer(key, *field)) {
        problem = reader.Problem(key);
        return false;
      }
    }
    return true;
  }
  if (count > BatchMaxScans) {
    problem = OutsideRange("nIndividualScanFilePaths", count, 0, BatchMaxScans);
    return false;
  }
  // Read one by one before anything is kept, so that a count far beyond the
  // listed paths takes no memory.
  std::vector<std::string> paths;
  for (int i = 1; i <= count; ++i) {
    std::string path;
    const std::string key = "ScanFilePath" + std::to_string(i);
    if (!reader.Text(key, path, BatchPathLength)) {
      problem = reader.Problem(key);
      return false;
    }
    paths.push_back(std::move(path));
  }
  record.ScanFilePaths.Resize(1, count);
  for (int i = 1; i <= count; ++i) record.ScanFilePaths[i] = std::move(paths[i - 1]);
  return true;
}

// A scan path beyond the count, or numbered-scan keys beside an explicit
// list, would never be loaded: the file asks for scans the run leaves out.
std::string ScanPathsBeyondTheCount(const TagReader& reader, const CIniCustomPars& record) {
  const int count = record.nIndividualScanFilePaths >= 2 ? record.nIndividualScanFilePaths : 0;
  for (const BatchElement& e : reader.Elements()) {
    int number = 0;
    FindBatchKey(e.key, &number);
    if (number > count)
      return e.key + " is given, but nIndividualScanFilePaths is " +
             std::to_string(record.nIndividualScanFilePaths) +
             (count == 0 ? " (the scans are the numbered files of DataDirectory)" : "");
  }
  if (count > 0)
    for (const char* numbered : {"Channel", "FirstScan", "LastScan", "ScanInterval"})
      if (reader.Present(numbered))
        return std::string(numbered) + " is given, but the scans are the " + std::to_string(count) +
               " ScanFilePath keys (nIndividualScanFilePaths " + std::to_string(count) + ")";
  return {};
}

bool AsksForComputation(const CIniCustomPars& r) {
  return r.AutoRun || r.AutoFit || r.SimulateOnly;
}

// What the asked model needs and the file does not give. A run without a
// model would compute whatever model the program started with; the discrete
// model without its species would compute one of s = D = c = 0. A
// simulation (SimulateOnly) has its own, older message.
std::string MissingForTheModel(const TagReader& reader, const CIniCustomPars& r) {
  if (!AsksForComputation(r) || r.SimulateOnly) return {};
  const char* asks = r.AutoRun && r.AutoFit ? "AutoRun and AutoFit ask"
                     : r.AutoRun            ? "AutoRun asks"
                                            : "AutoFit asks";
  if (!reader.Present("Model"))
    return std::string("Model is missing: ") + asks +
           " for an analysis; give <Model> as discrete, cofs, lsgofs or flotationcofs";
  if (r.Model == "discrete") {
    std::vector<std::string> missing;
    for (const char* key : {"SimulateS", "SimulateD", "SimulateC"})
      if (!reader.Present(key)) missing.push_back(key);
    if (!missing.empty()) {
      std::string list;
      for (std::size_t k = 0; k < missing.size(); ++k)
        list += (k == 0 ? "" : k + 1 == missing.size() ? " and " : ", ") + missing[k];
      return "the discrete model needs its species (SimulateS, SimulateD and SimulateC): " + list +
             (missing.size() == 1 ? " is" : " are") + " missing";
    }
    if (r.SimulateC == 0.0f)
      return "SimulateC 0: the discrete model's species has no signal to fit";
  }
  return {};
}

// XML 1.0 holds no control character but tab and the line ends: a bell,
// an escape or a vertical tab copied into the report would leave a file
// that no XML reader takes.
std::string ControlCharacterProblem(const std::optional<std::string>& text) {
  if (!text) return {};
  for (std::size_t i = 0; i < text->size(); ++i) {
    const auto c = static_cast<unsigned char>((*text)[i]);
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') continue;
    return FormatText(
        "PassThrough holds the control character 0x%02X at byte %zu, which the "
        "report (XML) cannot hold; only tabs and line ends may stand among its text",
        c, i + 1);
  }
  return {};
}

void ShowOwnerlessBox(const std::string& text, const std::string& caption) {
  platform::Current().ShowMessageBox(
      {nullptr, text, caption, platform::BoxIcon::None, platform::BoxButtons::Ok});
}

}  // namespace

bool ReadBatchParameters(CIniCustomPars& record, const std::string& path) {
  const ParameterFileReading reading;
  record.Valid = false;
  record.Refusal.clear();
  record.ParameterFile = path;
  std::string text, unread;
  if (!ReadWholeFile(path, text, &unread)) {
    record.Refusal = unread;
    return false;
  }
  // Tags of another encoding are not found: the file would be refused for
  // the first key it seems to lack. It is refused for its encoding, after
  // the folder and flag keys are read where they stand whole in plain text
  // (one byte of a Windows code page or a NUL elsewhere), so that a caller
  // waiting for the flag gets it with the report.
  const std::string encoding = NotUtf8TextProblem(text);
  std::vector<BatchElement> elements;
  std::string unreadable;
  const bool whole = ReadBatchElements(text, elements, unreadable);
  TagReader reader(std::move(elements));
  auto refuse = [&record](std::string why) {
    record.Refusal = std::move(why);
    return false;
  };
  // The flag file and the output folder first: a refused file still gets
  // its report and flag where it names them.
  for (auto [key, field] : {std::pair{"AllDoneFlagFile", &record.AllDoneFlagFile},
                            std::pair{"OutputResultsDirectory", &record.OutputResultsDirectory},
                            std::pair{"DataDirectory", &record.DataDirectory}}) {
    const std::size_t most = PlacesReportOrFlag(key) ? BatchPlacingPathLength : BatchPathLength;
    if (!reader.Text(key, *field, most) && whole && encoding.empty())
      return refuse(reader.Problem(key));
    if (!encoding.empty() && !NotUtf8TextProblem(*field).empty()) field->clear();
  }
  if (!encoding.empty()) return refuse("it is not UTF-8 or ASCII text: " + encoding);
  if (!reader.Text("PassThrough", record.PassThrough) && whole)
    return refuse(reader.Problem("PassThrough"));
  if (!whole) return refuse(unreadable);
  if (std::string control = ControlCharacterProblem(record.PassThrough); !control.empty()) {
    // Not echoed either: the refusal's own report must stay XML.
    record.PassThrough.reset();
    return refuse(control);
  }
  std::string problem;
  if (!ReadScanList(reader, record, problem)) return refuse(problem);
  for (const OptionalKey& entry : OptionalKeys) {
    if (ReadOptionalKey(reader, entry, record)) continue;
    return refuse(reader.Unaccepted().empty() ? reader.Problem(entry.key) : reader.Unaccepted());
  }
  if (std::string unused = ScanPathsBeyondTheCount(reader, record); !unused.empty())
    return refuse(unused);
  // The computations run on at least one thread.
  if (record.NumberComputationThreads < 1) record.NumberComputationThreads = 1;
  if (std::string range = CountProblem(record); !range.empty()) return refuse(range);
  if (std::string missing = MissingForTheModel(reader, record); !missing.empty())
    return refuse(missing);
  record.Valid = true;
  return true;
}

bool BatchFileAsksForAutoExit(const std::string& path) {
  const ParameterFileReading reading;
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  std::vector<BatchElement> elements;
  std::string problem;
  ReadBatchElements(text, elements, problem);
  const BatchKeyInfo* key = FindBatchKey("AutoExit");
  for (const BatchElement& e : elements)
    if (e.key == key->name)
      return AcceptedChoice(*key, e.value) == std::optional<std::string>("TRUE");
  return false;
}

std::vector<std::string> BatchReaderKeys() {
  std::vector<std::string> keys = {"AllDoneFlagFile",
                                   "OutputResultsDirectory",
                                   "DataDirectory",
                                   "PassThrough",
                                   "nIndividualScanFilePaths",
                                   "Channel",
                                   "FirstScan",
                                   "LastScan",
                                   "ScanInterval",
                                   "ScanFilePath<n>"};
  for (const OptionalKey& entry : OptionalKeys) keys.push_back(entry.key);
  return keys;
}

CommandLineRequest InterpretCommandLine(const std::vector<std::string>& arguments) {
  CommandLineRequest request;
  if (arguments.size() == 1) {
    request.batch = true;
    request.parameterFile = arguments[0];
  } else if (arguments.size() == 2) {
    request.batch = true;
    request.handshake = arguments[0];
    request.parameterFile = arguments[1];
  }
  return request;
}

BatchAcceptance CheckBatchParameters(const CIniCustomPars& record, const std::string& fileName) {
  if (!record.Valid) {
    const std::string why = record.Refusal.empty() ? "" : ":\n" + record.Refusal;
    ShowOwnerlessBox("sorry, input from " + fileName + " could not be processed properly" + why,
                     "command line parameters found");
    NoteBatchFailure(
        BatchExitCode::ParameterFileRefused,
        "the parameter file " + fileName + " was refused" +
            (record.Refusal.empty() ? std::string(": it cannot be read") : ": " + record.Refusal));
    return BatchAcceptance::Exit;
  }
  if (record.SimulateOnly && (record.Model != "discrete" || record.SimulateS == 0.0f ||
                              record.SimulateD == 0.0f || record.SimulateC == 0.0f)) {
    const std::string text =
        "Simulation mode requires 'discrete' model and SimulateS, simulateD, and SimulateC to be "
        "non-zero";
    ShowOwnerlessBox(text, "error reading parameters");
    // A caller that asked for a simulation gets a refusal it can see (exit
    // code, report, flag), not a window waiting for a person or a run that
    // ends having done nothing.
    NoteBatchFailure(BatchExitCode::ParameterFileRefused, "SimulateOnly: " + text);
    return BatchAcceptance::Exit;
  }
  std::string problem = ImpossibleBatchSetting(record);
  if (problem.empty()) problem = MeaninglessBatchValue(record);
  if (problem.empty()) problem = FlagFilePathProblem(record);
  if (problem.empty()) problem = OutputFolderPathProblem(record);
  if (problem.empty()) problem = OutputFileNamesProblem(record);
  if (!problem.empty()) {
    ShowOwnerlessBox(
        "sorry, input from " + fileName + " could not be processed properly:\n" + problem,
        "command line parameters found");
    NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                     "the parameter file " + fileName + " was refused: " + problem);
    return BatchAcceptance::Exit;
  }
  return BatchAcceptance::RunBatch;
}

BatchAcceptance TakeBatchCommandLine(const std::vector<std::string>& arguments) {
  const CommandLineRequest request = InterpretCommandLine(arguments);
  if (!request.batch) return BatchAcceptance::Interactive;
  ResetBatchStatus();
  IniCustomPars = std::make_unique<CIniCustomPars>();
  CIniCustomPars& record = *IniCustomPars;
  ReadBatchParameters(record, request.parameterFile);
  if (request.handshake) {
    record.HandshakeText = *request.handshake;
    record.HandshakeLength = static_cast<int>(record.HandshakeText.size());
  } else {
    record.HandshakeLength = -1;
  }
  BatchAcceptance acceptance = CheckBatchParameters(record, request.parameterFile);
  // The output folder is claimed also for a refused file, whose report goes
  // there: never beside an earlier run's results, never into a folder
  // another run is writing.
  if (acceptance == BatchAcceptance::RunBatch || !record.OutputResultsDirectory.empty())
    if (ClaimBatchOutputFolder(record) != OutputClaim::Claimed) acceptance = BatchAcceptance::Exit;
  if (acceptance == BatchAcceptance::RunBatch) {
    BatchMode = true;
    // The reports of the fits belong to the run's results, not to the
    // installation: several runs at once each keep their own.
    ProgramPaths.FitReportFile =
        (std::filesystem::path(record.OutputResultsDirectory) / "mlfitreport.txt").string();
  }
  return acceptance;
}
