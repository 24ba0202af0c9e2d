// The records of the lowest libraries (state, platform, ui, numerics: what
// the test support library links itself), the registry of every library's
// list, the snapshot, and the check that each list holds every record its
// library declares.
//
// A record added to a library goes into that library's list (Watch(...)),
// or, with the reason, among its unwatched records; the check below names
// one that is missing.

#include "support/RecordWatch.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "state/ComputationAbort.h"
#include "state/ContiNonidSimLink.h"
#include "state/CursorLines.h"
#include "state/DisplayState.h"
#include "state/DistributionPlotFlags.h"
#include "state/DistributionPlotState.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionShown.h"
#include "state/DlsFlags.h"
#include "state/DlsPreferences.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/FitScanWindow.h"
#include "state/GridCountBound.h"
#include "state/KeysReadByDisplay.h"
#include "state/LammGridSolutions.h"
#include "state/LammSolverSettings.h"
#include "state/LammThreadCount.h"
#include "state/LoadOptions.h"
#include "state/MainPlotLayout.h"
#include "state/MemoryShortage.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/MonteCarloLinks.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"
#include "state/PeakRegion.h"
#include "state/PriorSettings.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "state/ScreenModes.h"
#include "state/SiblingPeakList.h"
#include "state/SolventConditions.h"
#include "state/SpeciesEngineParameters.h"
#include "state/SyntheticSeries.h"
#include "numerics/PhysicalConstants.h"
#include "numerics/RootFinders.h"
#include "support/RecordWatchKinds.h"
#include "support/TestSupport.h"
#include "ui/Boxes.h"
#include "ui/MouseFlick.h"
#include "ui/Sounds.h"
#include "ui/WidgetLinks.h"

namespace testsupport {
namespace watch {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string WithoutComments(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) break;
      i = end + 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// The headers of src/, comments left out, read once.
const std::vector<std::pair<std::filesystem::path, std::string>>& SourceHeaders() {
  static const auto headers = [] {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::path, std::string>> read;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot() / "src", error))
      if (entry.path().extension() == ".h")
        read.emplace_back(entry.path(), WithoutComments(ReadWholeFile(entry.path().string())));
    std::sort(read.begin(), read.end());
    return read;
  }();
  return headers;
}

namespace {

// The name a declarator part declares: what stands before its initialiser
// or array bounds, last word.
std::string DeclaredName(const std::string& part) {
  // A pointer to a function: "Result (*Name)(Parameters)".
  const std::size_t star = part.find("(*");
  if (star != std::string::npos && star < part.find_first_of("={")) {
    std::size_t last = star + 2;
    while (last < part.size() && IsNameChar(part[last])) ++last;
    return part.substr(star + 2, last - star - 2);
  }
  int depth = 0;
  std::size_t end = part.size();
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (depth == 0 && (c == '=' || c == '{' || c == '[')) {
      end = i;
      break;
    }
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
  }
  std::size_t last = end;
  while (last > 0 && !IsNameChar(part[last - 1])) --last;
  std::size_t first = last;
  while (first > 0 && IsNameChar(part[first - 1])) --first;
  return part.substr(first, last - first);
}

// Whether a member declaration declares a function, an alias, a nested
// type or a static: no field.
bool DeclaresNoField(const std::string& first) {
  const std::size_t paren = first.find('(');
  const std::size_t brace = first.find_first_of("={");
  // "(*Name)(...)" declares a pointer to a function: a field.
  const std::size_t afterParen = first.find_first_not_of(" ", paren + 1);
  const bool pointer =
      paren != std::string::npos && afterParen != std::string::npos && first[afterParen] == '*';
  const bool isFunction = first.find("operator") != std::string::npos ||
                          (paren != std::string::npos && paren < brace && !pointer &&
                           first.find("std::function") == std::string::npos);
  return isFunction || first.find("static ") != std::string::npos ||
         first.find("using ") != std::string::npos || first.find("enum ") != std::string::npos ||
         first.find("struct ") != std::string::npos || first.find("friend ") != std::string::npos;
}

std::vector<std::string> ReadDeclaredFields(const std::string& qualified) {
  const std::size_t colons = qualified.rfind("::");
  const std::string type = colons == std::string::npos ? qualified : qualified.substr(colons + 2);
  const std::string opening = "struct " + type + " {";
  for (const auto& [path, text] : SourceHeaders()) {
    const std::size_t at = text.find(opening);
    if (at == std::string::npos) continue;
    std::vector<std::string> fields;
    std::vector<std::string> parts;
    std::string part;
    // Braces and parentheses nest anywhere; angle brackets only in a
    // declaration's own words (a "<" in an initialiser or a body compares).
    int braces = 0, parens = 0, angles = 0;
    for (std::size_t i = at + opening.size(); i < text.size(); ++i) {
      const char c = text[i];
      if (braces == 0 && c == '}') break;
      if (c == '{') ++braces;
      if (c == '}') --braces;
      if (c == '(' || c == '[') ++parens;
      if (c == ')' || c == ']') --parens;
      const bool ownWords = braces == 0 && parens == 0 && part.find('=') == std::string::npos;
      if (ownWords && c == '<') ++angles;
      if (ownWords && c == '>' && angles > 0) --angles;
      part += c;
      if (c == '}' && braces == 0 && parens == 0 && parts.empty() && DeclaresNoField(part)) {
        part.clear();  // an inline function's body ends the declaration
        continue;
      }
      if (braces == 0 && parens == 0 && angles == 0 && (c == ',' || c == ';')) {
        part.pop_back();
        parts.push_back(part);
        part.clear();
        if (c == ';') {
          const bool blank = parts.front().find_first_not_of(" \t\n") == std::string::npos;
          if (!blank && !DeclaresNoField(parts.front()))
            for (const std::string& p : parts) fields.push_back(DeclaredName(p));
          parts.clear();
        }
      }
    }
    return fields;
  }
  return {};
}

}  // namespace

const std::vector<std::string>& DeclaredFields(const std::string& type) {
  static std::map<std::string, std::vector<std::string>> known;
  const auto found = known.find(type);
  if (found != known.end()) return found->second;
  return known[type] = ReadDeclaredFields(type);
}

// The stop flag, by what it answers: its holds and end requests are not
// for a test to leave behind either.
template <>
class KeptCopy<ComputationAbortFlag> final : public KeptRecord {
 public:
  KeptCopy(std::string recordName, ComputationAbortFlag& live)
      : KeptRecord(std::move(recordName)), live_(live), kept_(Answers(live)) {}
  void AddChanges(std::vector<std::string>& out) const override {
    ChangeLines lines(name);
    const auto now = Answers(live_);
    static const char* const asked[] = {"load()", "EndRequested()", "StopHeld()",
                                        "StopRequested()"};
    for (std::size_t i = 0; i < now.size(); ++i)
      Compare(name + "." + asked[i], kept_[i], now[i], lines);
    lines.AppendTo(out);
  }
  bool Changed() const override { return Answers(live_) != kept_; }
  // What can be put back: the stored value (a hold or an end request
  // cannot be taken back).
  void PutBack() const override { live_.store(kept_[0]); }

 private:
  static std::array<bool, 4> Answers(const ComputationAbortFlag& flag) {
    return {flag.load(), flag.EndRequested(), flag.StopHeld(), flag.StopRequested()};
  }
  ComputationAbortFlag& live_;
  const std::array<bool, 4> kept_;
};

// The paint's frame numbers, one a plot.
template <>
struct CArrayOvercount<PaintStateRecord> {
  static constexpr std::size_t value =
      std::extent_v<decltype(PaintStateRecord::PaintedDataFrame)> - 1;
};

}  // namespace watch

namespace {

// The lists of the libraries linked, as their files registered them.
std::vector<LayerRecords (*)()>& Registered() {
  static std::vector<LayerRecords (*)()> lists;
  return lists;
}

// The libraries from the bottom, as src/CMakeLists.txt stacks them; a list
// of a folder not named here comes after them.
int LayerRank(const std::string& folder) {
  static const std::vector<std::string> order = {
      "state", "platform",  "platform/qt",   "ui",      "numerics",    "data",
      "lamm",  "models",    "distributions", "engines", "equilibrium", "tools",
      "plot",  "resources", "display",       "app"};
  const auto at = std::find(order.begin(), order.end(), folder);
  return static_cast<int>(at - order.begin());
}

LayerRecords StateRecords() {
  return {"state",
          {
              Watch("ComputationAbort", ComputationAbort),
              Watch("SminWarningAccepted", SminWarningAccepted),
              Watch("CursorLineState", CursorLineState),
              Watch("DrawingAllowed", DrawingAllowed),
              Watch("DistributionPlotFlags", DistributionPlotFlags),
              Watch("DistributionPlotState", DistributionPlotState),
              Watch("DistributionResult", DistributionResult),
              Watch("DistributionSettings", DistributionSettings),
              Watch("DistributionRunFlags", DistributionRunFlags),
              Watch("DistributionShown", DistributionShown),
              Watch("DlsFieldAcf", DlsFieldAcf),
              Watch("AlwaysLoadG2", AlwaysLoadG2),
              Watch("FitControl", FitControl),
              Watch("FitOutcome", FitOutcome),
              Watch("EndDiscretization", EndDiscretization),
              Watch("FitScanWindow", FitScanWindow),
              Watch("GridCountSources", GridCountSources),
              Watch("GridCountRefusal", GridCountRefusal),
              Watch("KeysReadByDisplay", KeysReadByDisplay),
              Watch("LammSolverSettings", LammSolverSettings),
              Watch("LammThreadCount", LammThreadCount),
              Watch("LoadOptions", LoadOptions),
              Watch("MainPlotLayout", MainPlotLayout),
              Watch("MainDisplayOptions", MainDisplayOptions),
              Watch("MemoryShortage", MemoryShortage),
              Watch("ModelParameters", ModelParameters),
              Watch("ImpliedMass", ImpliedMass),
              Watch("ImpliedFf0", ImpliedFf0),
              Watch("ImpliedVolumeFraction", ImpliedVolumeFraction),
              Watch("ImpliedB2Ratio", ImpliedB2Ratio),
              Watch("InhomogeneousSolventOn", InhomogeneousSolventOn),
              Watch("ModelSelection", ModelSelection),
              Watch("ModelSwitchState", ModelSwitchState),
              Watch("MonteCarloSwMode", MonteCarloSwMode),
              Watch("PaintState", PaintState),
              Watch("ParameterVector", ParameterVector),
              Watch("ParameterFitted", ParameterFitted),
              Watch("PeakRegion", PeakRegion),
              Watch("PriorSettings", PriorSettings),
              Watch("PriorProfileSource", PriorProfileSource),
              Watch("RedrawSuppressed", RedrawSuppressed),
              Watch("NumericErrorState", NumericErrorState),
              Watch("SerialFitErrorCode", SerialFitErrorCode),
              Watch("BatchMode", BatchMode),
              Watch("BatchDone", BatchDone),
              Watch("ExitRequested", ExitRequested),
              Watch("ProgramPaths", ProgramPaths),
              Watch("ScreenModes", ScreenModes),
              Watch("SiblingPeakList", SiblingPeakList),
              Watch("SolventConditions", SolventConditions),
              Watch("SpeciesEngineParameters", SpeciesEngineParameters),
              Watch("SeriesGenerationRunning", SeriesGenerationRunning),
              Watch("SyntheticTotalLoading", SyntheticTotalLoading),
              Watch("ParametersForGeneratedScans", ParametersForGeneratedScans),
              Watch("MonteCarloLinks", MonteCarloLinks),
          },
          {{"LammGridSolutions",
            "a count that only grows; its readers take the difference across their own "
            "computation"},
           {"HeldMessageBoxes",
            "a count that only grows, and the innermost hold and the conversations standing, "
            "which a scoped hold or conversation puts back as it ends"}}};
}

LayerRecords PlatformRecords() {
  return {"platform", {}, {}};
}

LayerRecords UiRecords() {
  return {"ui",
          {Watch("MouseFlickSettings", MouseFlickSettings), Watch("WidgetLinks", WidgetLinks),
           Watch("KeyInterruptPending", KeyInterruptPending), Watch("Sounds", Sounds)},
          {}};
}

LayerRecords NumericsRecords() {
  return {"numerics",
          {Watch("PhysicalConstants", PhysicalConstants),
           Watch("WormChainInversionActive", WormChainInversionActive)},
          {}};
}

const bool lowestRegistered =
    RegisterLayerRecords(&StateRecords) && RegisterLayerRecords(&PlatformRecords) &&
    RegisterLayerRecords(&UiRecords) && RegisterLayerRecords(&NumericsRecords);

}  // namespace

bool RegisterLayerRecords(LayerRecords (*list)()) {
  // The list is made on first use, after every static initialiser has run.
  Registered().push_back(list);
  return true;
}

const std::vector<LayerRecords>& WatchedLayers() {
  static const std::vector<LayerRecords> layers = [] {
    static_cast<void>(lowestRegistered);
    std::vector<LayerRecords> made;
    for (const auto list : Registered()) made.push_back(list());
    std::sort(made.begin(), made.end(), [](const LayerRecords& a, const LayerRecords& b) {
      return LayerRank(a.folder) != LayerRank(b.folder) ? LayerRank(a.folder) < LayerRank(b.folder)
                                                        : a.folder < b.folder;
    });
    return made;
  }();
  return layers;
}

std::vector<std::pair<std::string, std::string>> UnwatchedRecords() {
  std::vector<std::pair<std::string, std::string>> all;
  for (const LayerRecords& layer : WatchedLayers())
    all.insert(all.end(), layer.unwatched.begin(), layer.unwatched.end());
  return all;
}

std::vector<std::string> WatchedRecordNames() {
  std::vector<std::string> names;
  for (const LayerRecords& layer : WatchedLayers())
    for (const WatchedRecord& record : layer.watched) names.push_back(record.name);
  return names;
}

std::vector<FieldChange> ChangesOfEveryWatchedValue() {
  std::vector<FieldChange> changes;
  for (const LayerRecords& layer : WatchedLayers())
    for (const WatchedRecord& record : layer.watched) {
      std::vector<FieldChange> own = record.changes();
      changes.insert(changes.end(), std::make_move_iterator(own.begin()),
                     std::make_move_iterator(own.end()));
    }
  return changes;
}

std::vector<RecordTypeFields> WatchedRecordTypes() {
  std::map<std::string, RecordTypeFields> types;
  for (const LayerRecords& layer : WatchedLayers())
    for (const WatchedRecord& record : layer.watched) record.addTypes(types);
  std::vector<RecordTypeFields> list;
  for (auto& [type, fields] : types) list.push_back(std::move(fields));
  return list;
}

RecordSnapshot::RecordSnapshot() {
  for (const LayerRecords& layer : WatchedLayers())
    for (const WatchedRecord& record : layer.watched) kept_.push_back(record.keep());
}

RecordSnapshot::~RecordSnapshot() = default;

bool RecordSnapshot::AnyChanged() const {
  return std::any_of(kept_.begin(), kept_.end(), [](const auto& kept) { return kept->Changed(); });
}

std::vector<std::string> RecordSnapshot::Changes() const {
  std::vector<std::string> lines;
  for (const auto& kept : kept_) kept->AddChanges(lines);
  return lines;
}

std::vector<std::string> RecordSnapshot::ChangedRecords() const {
  std::vector<std::string> names;
  for (const auto& kept : kept_)
    if (kept->Changed()) names.push_back(kept->name);
  return names;
}

void RecordSnapshot::PutBack() const {
  for (const auto& kept : kept_) kept->PutBack();
}

namespace {

// The folder of each library of src/ (src/CMakeLists.txt): a library takes
// its folder's files, and src/app its subfolders too.
std::vector<std::string> LibraryFolders() {
  const std::string text = ReadWholeFile((SourceRoot() / "src" / "CMakeLists.txt").string());
  const std::regex library(R"re(taluvo_library\(\s*\w+\s+([\w/]+))re");
  std::vector<std::string> folders;
  for (std::sregex_iterator at(text.begin(), text.end(), library), end; at != end; ++at)
    folders.push_back((*at)[1]);
  if (text.find("add_library(taluvo_app") != std::string::npos) folders.push_back("app");
  return folders;
}

struct DeclaredRecord {
  std::string header;  // under src/
  std::string name;
};

// Every variable a header of the library's folder declares extern, but a
// constant and a hook (a std::function, whose installation the link-wiring
// check holds): "extern Type Name;" or "extern Type Name[N];" at the start
// of a statement, over as many lines as it takes.
std::vector<DeclaredRecord> DeclaredRecords(const std::string& folder) {
  std::vector<DeclaredRecord> records;
  const std::filesystem::path src = SourceRoot() / "src";
  for (const auto& [path, text] : watch::SourceHeaders()) {
    const std::string header = std::filesystem::relative(path, src).generic_string();
    const std::string within = header.substr(0, header.rfind('/'));
    if (within != folder && !(folder == "app" && within.rfind("app/", 0) == 0)) continue;
    for (std::size_t at = text.find("extern "); at != std::string::npos;
         at = text.find("extern ", at + 1)) {
      if (at > 0 && text[at - 1] != '\n' && text[at - 1] != ' ' && text[at - 1] != ';') continue;
      const std::size_t end = text.find(';', at);
      if (end == std::string::npos) break;
      const std::string declaration = text.substr(at, end - at);
      std::istringstream words(declaration.substr(7));
      std::string first;
      words >> first;
      if (first.front() == '"' || first == "template" || first == "const" ||
          first.rfind("std::function<", 0) == 0)
        continue;
      const std::string name = watch::DeclaredName(declaration);
      if (!name.empty()) records.push_back({header, name});
    }
  }
  return records;
}

}  // namespace

}  // namespace testsupport

// Each test executable compiles in the list of every library it links, and
// each list holds every record its library declares, so that no record of
// any library a test can change goes unwatched: a record added to a
// library fails here until its list watches it or says why not.
TEST(RecordWatch, WatchesEveryRecordOfEachLibraryLinked) {
  const std::vector<std::string> folders = testsupport::LibraryFolders();
  ASSERT_GT(folders.size(), 10u);
  for (const testsupport::LayerRecords& layer : testsupport::WatchedLayers()) {
    SCOPED_TRACE("the list of src/" + layer.folder);
    EXPECT_NE(std::find(folders.begin(), folders.end(), layer.folder), folders.end())
        << "src/" << layer.folder << " is the folder of no library";
    std::set<std::string> listed;
    for (const auto& record : layer.watched)
      EXPECT_TRUE(listed.insert(record.name).second) << record.name << " is listed twice";
    for (const auto& [name, reason] : layer.unwatched) {
      EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
      EXPECT_FALSE(reason.empty()) << name << " is left unwatched without a reason";
    }
    std::set<std::string> declared;
    for (const auto& [header, name] : testsupport::DeclaredRecords(layer.folder)) {
      declared.insert(name);
      EXPECT_TRUE(listed.count(name))
          << "src/" << header << " declares the record " << name
          << ", which the tests do not watch: add Watch(\"" << name << "\", " << name
          << ") to the list of src/" << layer.folder
          << " (tests/support/RecordWatch*.cpp), or leave it unwatched with the reason";
    }
    for (const std::string& name : listed)
      EXPECT_TRUE(declared.count(name))
          << name << " is listed but no header of src/" << layer.folder << " declares it";
  }
}

// The messages name a field by its header's declaration, and the watch
// binds as many fields as it counts: the two agree for every record and
// every record inside one.
TEST(RecordWatch, EveryRecordHasTheFieldsItsHeaderDeclares) {
  const auto types = testsupport::WatchedRecordTypes();
  EXPECT_GT(types.size(), 30u);
  for (const auto& type : types) {
    EXPECT_EQ(type.declared.size(), type.counted)
        << type.type << ": the watch counts " << type.counted << " fields, its header declares "
        << type.declared.size() << " (the watch reads `struct " << type.type << " {` in src/)";
  }
}
