// The snapshot of the program-wide records that the tests' main takes
// before each test. Each record is kept by copy (an atomic by its value) and
// compared field by field: the fields are bound by counting an aggregate's
// members (TieFields), so a field added to a record is watched without a
// word here, and named in a message by the header that declares it.
//
// A record added to src/state goes into WatchedRecordList below (or, with
// the reason, into UnwatchedRecords); tests/layering's RecordWriters test
// names one that is missing.

#include "support/RecordWatch.h"

#include <cxxabi.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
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
#include "support/RecordFieldTies.h"
#include "support/TestSupport.h"

namespace testsupport {

// One record as a snapshot kept it.
struct KeptRecord {
  explicit KeptRecord(std::string recordName) : name(std::move(recordName)) {}
  virtual ~KeptRecord() = default;
  KeptRecord(const KeptRecord&) = delete;
  KeptRecord& operator=(const KeptRecord&) = delete;
  // Appends a line for each field that differs now.
  virtual void AddChanges(std::vector<std::string>& lines) const = 0;
  virtual void PutBack() const = 0;
  const std::string name;
};

namespace {

// --- The fields of an aggregate, counted ---------------------------------

// Converts to the type of any field, so that braces of N of them initialise
// an aggregate of N fields or more.
struct AnyField {
  template <class Field>
  operator Field() const;  // only named, never called
};

template <class Record, std::size_t... I>
constexpr bool BracedFrom(std::index_sequence<I...>) {
  return requires {
    Record{(static_cast<void>(I), AnyField{})...};
  };
}

template <class Record, std::size_t N = 0>
constexpr std::size_t BracedFieldCount() {
  if constexpr (N > MostTiedFields)
    return N;
  else if constexpr (BracedFrom<Record>(std::make_index_sequence<N + 1>{}))
    return BracedFieldCount<Record, N + 1>();
  else
    return N;
}

// A C array among the fields takes one AnyField a element (its braces may be
// left out), so the count over-counts by its length less one: the one
// record that has one says so here.
template <class Record>
constexpr std::size_t FieldCount() {
  if constexpr (std::is_same_v<Record, PaintStateRecord>)
    return BracedFieldCount<Record>() - (std::extent_v<decltype(Record::PaintedDataFrame)> - 1);
  else
    return BracedFieldCount<Record>();
}

template <class T>
struct IsStdArray : std::false_type {};
template <class E, std::size_t N>
struct IsStdArray<std::array<E, N>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class S>
struct IsFunction<std::function<S>> : std::true_type {};

template <class T>
constexpr bool IsFieldRecord() {
  return std::is_class_v<T> && std::is_aggregate_v<T> && !IsStdArray<T>::value;
}

// --- The names its header gives the fields -------------------------------

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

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

// The name a declarator part declares: what stands before its initialiser
// or array bounds, last word.
std::string DeclaredName(const std::string& part) {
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

// The fields of `struct <type> {...}` in the headers of src/state, in
// order; empty when no header declares it so.
std::vector<std::string> ReadDeclaredFields(const std::string& type) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(SourceRoot() / "src" / "state", error)) {
    if (entry.path().extension() != ".h") continue;
    const std::string text = WithoutComments(ReadWholeFile(entry.path().string()));
    const std::string opening = "struct " + type + " {";
    const std::size_t at = text.find(opening);
    if (at == std::string::npos) continue;
    std::vector<std::string> fields;
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (std::size_t i = at + opening.size(); i < text.size(); ++i) {
      const char c = text[i];
      if (depth == 0 && c == '}') break;
      if (c == '{' || c == '(' || c == '<' || c == '[') ++depth;
      if (c == '}' || c == ')' || c == '>' || c == ']') --depth;
      if (depth == 0 && (c == ',' || c == ';')) {
        parts.push_back(part);
        part.clear();
        if (c == ';') {
          // A static member or a function is no field.
          const bool isStatic = parts.front().find("static ") != std::string::npos;
          const bool isFunction = parts.front().find("operator") != std::string::npos;
          if (!isStatic && !isFunction)
            for (const std::string& p : parts) fields.push_back(DeclaredName(p));
          parts.clear();
        }
        continue;
      }
      part += c;
    }
    return fields;
  }
  return {};
}

const std::vector<std::string>& DeclaredFields(const std::string& type) {
  static std::map<std::string, std::vector<std::string>> known;
  const auto found = known.find(type);
  if (found != known.end()) return found->second;
  return known[type] = ReadDeclaredFields(type);
}

// --- Comparing ------------------------------------------------------------

// Lines for at most a few fields of a record, and how many more.
class ChangeLines {
 public:
  explicit ChangeLines(const std::string& record) : record_(record) {}
  void Add(std::string line) {
    if (lines_.size() < kShown)
      lines_.push_back(std::move(line));
    else
      ++more_;
  }
  void AppendTo(std::vector<std::string>& out) const {
    out.insert(out.end(), lines_.begin(), lines_.end());
    if (more_ > 0)
      out.push_back(record_ + ": and " + std::to_string(more_) + " more fields changed");
  }

 private:
  static constexpr std::size_t kShown = 6;
  const std::string& record_;
  std::vector<std::string> lines_;
  std::size_t more_ = 0;
};

template <class T>
std::string Shown(const T& value) {
  std::ostringstream out;
  if constexpr (std::is_same_v<T, bool>) {
    out << (value ? "true" : "false");
  } else if constexpr (std::is_enum_v<T>) {
    out << "enumerator " << static_cast<long long>(value);
  } else if constexpr (std::is_same_v<T, char>) {
    out << "'" << value << "'";
  } else if constexpr (std::is_arithmetic_v<T>) {
    out.precision(std::numeric_limits<T>::digits10 + 1);
    out << +value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    out << '"' << (value.size() > 80 ? value.substr(0, 80) + "..." : value) << '"';
  }
  return out.str();
}

// Whether a value is the same as kept, without a word of what differs: the
// check every test takes, so it builds no names.
template <class T>
bool Same(const T& was, const T& now);

template <class Record, std::size_t... I>
bool SameFields(const Record& was, const Record& now, std::index_sequence<I...>) {
  const auto wasFields = TieFields<sizeof...(I)>(was);
  const auto nowFields = TieFields<sizeof...(I)>(now);
  return (Same(std::get<I>(wasFields), std::get<I>(nowFields)) && ...);
}

template <class T>
bool Same(const T& was, const T& now) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    // The same bytes are the same value, a NaN kept as it was included.
    if (std::memcmp(&was, &now, sizeof(T)) == 0) return true;
  }
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return was == now;  // -0 and 0
  } else if constexpr (std::is_same_v<T, std::string>) {
    return was == now;
  } else if constexpr (IsVector<T>::value) {
    if (was.size() != now.size()) return false;
    if constexpr (std::is_trivially_copyable_v<typename T::value_type>) {
      if (was.empty() ||
          std::memcmp(was.data(), now.data(), was.size() * sizeof(typename T::value_type)) == 0)
        return true;
    }
    for (std::size_t i = 0; i < was.size(); ++i)
      if (!Same(was[i], now[i])) return false;
    return true;
  } else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) {
    for (std::size_t i = 0; i < std::size(was); ++i)
      if (!Same(was[i], now[i])) return false;
    return true;
  } else if constexpr (IsFunction<T>::value) {
    return static_cast<bool>(was) == static_cast<bool>(now) &&
           was.target_type() == now.target_type();
  } else if constexpr (IsFieldRecord<T>()) {
    return SameFields(was, now, std::make_index_sequence<FieldCount<T>()>{});
  } else {
    static_assert(IsFieldRecord<T>(), "a field of a kind the record watch cannot compare");
  }
}

// A line for each field that differs, named by its path from the record.
template <class T>
void Compare(const std::string& path, const T& was, const T& now, ChangeLines& lines);

template <class Record, std::size_t... I>
void CompareFields(const std::string& path, const Record& was, const Record& now,
                   ChangeLines& lines, std::index_sequence<I...>) {
  constexpr std::size_t count = sizeof...(I);
  const auto wasFields = TieFields<count>(was);
  const auto nowFields = TieFields<count>(now);
  const std::vector<std::string>& names = DeclaredFields(TypeName(typeid(Record)));
  auto nameOf = [&names](std::size_t i) {
    return names.size() == count ? names[i] : "field " + std::to_string(i + 1);
  };
  (Compare(path + "." + nameOf(I), std::get<I>(wasFields), std::get<I>(nowFields), lines), ...);
}

template <class T>
void Compare(const std::string& path, const T& was, const T& now, ChangeLines& lines) {
  if (Same(was, now)) return;
  if constexpr (IsVector<T>::value) {
    if (was.size() != now.size()) {
      lines.Add(path + ": was " + std::to_string(was.size()) + " elements, now " +
                std::to_string(now.size()));
      return;
    }
    for (std::size_t i = 0; i < was.size(); ++i)
      Compare(path + "[" + std::to_string(i) + "]", was[i], now[i], lines);
  } else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) {
    for (std::size_t i = 0; i < std::size(was); ++i)
      Compare(path + "[" + std::to_string(i) + "]", was[i], now[i], lines);
  } else if constexpr (IsFunction<T>::value) {
    lines.Add(path + ": another function now");
  } else if constexpr (IsFieldRecord<T>()) {
    CompareFields(path, was, now, lines, std::make_index_sequence<FieldCount<T>()>{});
  } else {
    lines.Add(path + ": was " + Shown(was) + ", now " + Shown(now));
  }
}

// --- Each kind of record, kept --------------------------------------------

template <class T>
class KeptCopy final : public KeptRecord {
 public:
  KeptCopy(std::string recordName, T& live)
      : KeptRecord(std::move(recordName)), live_(live), kept_(live) {}
  void AddChanges(std::vector<std::string>& out) const override {
    ChangeLines lines(name);
    Compare(name, kept_, live_, lines);
    lines.AppendTo(out);
  }
  void PutBack() const override { live_ = kept_; }

 private:
  T& live_;
  const T kept_;
};

template <class V>
class KeptCopy<std::atomic<V>> final : public KeptRecord {
 public:
  KeptCopy(std::string recordName, std::atomic<V>& live)
      : KeptRecord(std::move(recordName)), live_(live), kept_(live.load()) {}
  void AddChanges(std::vector<std::string>& out) const override {
    ChangeLines lines(name);
    Compare(name, kept_, live_.load(), lines);
    lines.AppendTo(out);
  }
  void PutBack() const override { live_.store(kept_); }

 private:
  std::atomic<V>& live_;
  const V kept_;
};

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

struct WatchedRecord {
  const char* name;
  std::unique_ptr<KeptRecord> (*keep)(const char* name);
  void (*addTypes)(std::map<std::string, RecordTypeFields>&);
};

template <class T>
void AddTypesOf(std::map<std::string, RecordTypeFields>& types);

template <class Record, std::size_t... I>
void AddFieldTypes(std::map<std::string, RecordTypeFields>& types, std::index_sequence<I...>) {
  using Fields = decltype(TieFields<sizeof...(I)>(std::declval<const Record&>()));
  (AddTypesOf<std::remove_cvref_t<std::tuple_element_t<I, Fields>>>(types), ...);
}

template <class T>
void AddTypesOf(std::map<std::string, RecordTypeFields>& types) {
  if constexpr (IsStdArray<T>::value || IsVector<T>::value) {
    AddTypesOf<typename T::value_type>(types);
  } else if constexpr (std::is_array_v<T>) {
    AddTypesOf<std::remove_extent_t<T>>(types);
  } else if constexpr (IsFieldRecord<T>()) {
    const std::string type = TypeName(typeid(T));
    types[type] = {type, FieldCount<T>(), DeclaredFields(type)};
    AddFieldTypes<T>(types, std::make_index_sequence<FieldCount<T>()>{});
  }
}

template <auto& Record>
WatchedRecord Watch(const char* name) {
  using T = std::remove_reference_t<decltype(Record)>;
  return {name,
          [](const char* recordName) -> std::unique_ptr<KeptRecord> {
            return std::make_unique<KeptCopy<T>>(recordName, Record);
          },
          &AddTypesOf<T>};
}

// Every record of src/state, in the order of their headers.
const std::vector<WatchedRecord>& WatchedRecordList() {
  static const std::vector<WatchedRecord> list = {
      Watch<ComputationAbort>("ComputationAbort"),
      Watch<SminWarningAccepted>("SminWarningAccepted"),
      Watch<CursorLineState>("CursorLineState"),
      Watch<DrawingAllowed>("DrawingAllowed"),
      Watch<DistributionPlotFlags>("DistributionPlotFlags"),
      Watch<DistributionPlotState>("DistributionPlotState"),
      Watch<DistributionResult>("DistributionResult"),
      Watch<DistributionSettings>("DistributionSettings"),
      Watch<DistributionRunFlags>("DistributionRunFlags"),
      Watch<DistributionShown>("DistributionShown"),
      Watch<DlsFieldAcf>("DlsFieldAcf"),
      Watch<AlwaysLoadG2>("AlwaysLoadG2"),
      Watch<FitControl>("FitControl"),
      Watch<FitOutcome>("FitOutcome"),
      Watch<FitScanWindow>("FitScanWindow"),
      Watch<GridCountSources>("GridCountSources"),
      Watch<GridCountRefusal>("GridCountRefusal"),
      Watch<KeysReadByDisplay>("KeysReadByDisplay"),
      Watch<LammSolverSettings>("LammSolverSettings"),
      Watch<LammThreadCount>("LammThreadCount"),
      Watch<LoadOptions>("LoadOptions"),
      Watch<MainPlotLayout>("MainPlotLayout"),
      Watch<MainDisplayOptions>("MainDisplayOptions"),
      Watch<MemoryShortage>("MemoryShortage"),
      Watch<ModelParameters>("ModelParameters"),
      Watch<ImpliedMass>("ImpliedMass"),
      Watch<ImpliedFf0>("ImpliedFf0"),
      Watch<ImpliedVolumeFraction>("ImpliedVolumeFraction"),
      Watch<ImpliedB2Ratio>("ImpliedB2Ratio"),
      Watch<InhomogeneousSolventOn>("InhomogeneousSolventOn"),
      Watch<ModelSelection>("ModelSelection"),
      Watch<ModelSwitchState>("ModelSwitchState"),
      Watch<MonteCarloSwMode>("MonteCarloSwMode"),
      Watch<PaintState>("PaintState"),
      Watch<ParameterVector>("ParameterVector"),
      Watch<ParameterFitted>("ParameterFitted"),
      Watch<PeakRegion>("PeakRegion"),
      Watch<PriorSettings>("PriorSettings"),
      Watch<PriorProfileSource>("PriorProfileSource"),
      Watch<RedrawSuppressed>("RedrawSuppressed"),
      Watch<NumericErrorState>("NumericErrorState"),
      Watch<SerialFitErrorCode>("SerialFitErrorCode"),
      Watch<BatchMode>("BatchMode"),
      Watch<BatchDone>("BatchDone"),
      Watch<ExitRequested>("ExitRequested"),
      Watch<ProgramPaths>("ProgramPaths"),
      Watch<ScreenModes>("ScreenModes"),
      Watch<SiblingPeakList>("SiblingPeakList"),
      Watch<SolventConditions>("SolventConditions"),
      Watch<SpeciesEngineParameters>("SpeciesEngineParameters"),
      Watch<SeriesGenerationRunning>("SeriesGenerationRunning"),
      Watch<SyntheticTotalLoading>("SyntheticTotalLoading"),
      Watch<ParametersForGeneratedScans>("ParametersForGeneratedScans"),
  };
  return list;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> UnwatchedRecords() {
  return {{"LammGridSolutions",
           "a count that only grows; its readers take the difference across their own "
           "computation"},
          {"HeldMessageBoxes",
           "a count that only grows, and the innermost hold, which a scoped hold puts back "
           "as it ends"},
          {"MonteCarloLinks",
           "links, which the start installs with the others; the link-wiring check's, as "
           "every std::function hook of src/state"}};
}

std::vector<std::string> WatchedRecordNames() {
  std::vector<std::string> names;
  for (const WatchedRecord& record : WatchedRecordList()) names.emplace_back(record.name);
  return names;
}

std::vector<RecordTypeFields> WatchedRecordTypes() {
  std::map<std::string, RecordTypeFields> types;
  for (const WatchedRecord& record : WatchedRecordList()) record.addTypes(types);
  std::vector<RecordTypeFields> list;
  for (auto& [type, fields] : types) list.push_back(std::move(fields));
  return list;
}

RecordSnapshot::RecordSnapshot() {
  kept_.reserve(WatchedRecordList().size());
  for (const WatchedRecord& record : WatchedRecordList()) kept_.push_back(record.keep(record.name));
}

RecordSnapshot::~RecordSnapshot() = default;

std::vector<std::string> RecordSnapshot::Changes() const {
  std::vector<std::string> lines;
  for (const auto& kept : kept_) kept->AddChanges(lines);
  return lines;
}

std::vector<std::string> RecordSnapshot::ChangedRecords() const {
  std::vector<std::string> names;
  for (const auto& kept : kept_) {
    std::vector<std::string> lines;
    kept->AddChanges(lines);
    if (!lines.empty()) names.push_back(kept->name);
  }
  return names;
}

void RecordSnapshot::PutBack() const {
  for (const auto& kept : kept_) kept->PutBack();
}

}  // namespace testsupport
