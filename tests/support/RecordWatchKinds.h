#pragma once
// How the record watch keeps, compares and puts back one record of any kind:
// the templates that each layer's list of records (RecordWatch*.cpp)
// instantiates for its own records. A record is kept by copy (an atomic by
// its value, an owning pointer by the object it points to) and compared
// field by field: the fields of an aggregate are bound by counting its
// members (TieFields), so a field added to a record is watched without a
// word here, and named in a message by the header that declares it.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "state/OneBasedArray.h"
#include "support/RecordFieldTies.h"
#include "support/RecordWatch.h"

namespace testsupport {

// One record as a snapshot kept it.
struct KeptRecord {
  explicit KeptRecord(std::string recordName) : name(std::move(recordName)) {}
  virtual ~KeptRecord() = default;
  KeptRecord(const KeptRecord&) = delete;
  KeptRecord& operator=(const KeptRecord&) = delete;
  // Appends a line for each field that differs now.
  virtual void AddChanges(std::vector<std::string>& lines) const = 0;
  // Whether anything differs now: the check every test takes, so it builds
  // no names.
  virtual bool Changed() const = 0;
  virtual void PutBack() const = 0;
  const std::string name;
};

namespace watch {

// The names a header gives the fields of `struct <type> {...}` (the type's
// name without its namespaces), in order; empty when no header of src/
// declares it so.
const std::vector<std::string>& DeclaredFields(const std::string& type);
std::string TypeName(const std::type_info& type);

// A C array among an aggregate's fields takes one AnyField an element (its
// braces may be left out), so counting over-counts by its length less one:
// a record that holds one says so by specialising this before it is watched.
template <class Record>
struct CArrayOvercount {
  static constexpr std::size_t value = 0;
};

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

// A record that is no aggregate (it declares constructors) but whose fields
// are all public names their number here; a wrong number does not compile.
template <class Record>
struct PublicFieldCount {
  static constexpr std::size_t value = 0;
};

template <class Record>
constexpr std::size_t FieldCount() {
  if constexpr (PublicFieldCount<Record>::value > 0)
    return PublicFieldCount<Record>::value;
  else
    return BracedFieldCount<Record>() - CArrayOvercount<Record>::value;
}

template <class T>
struct IsStdArray : std::false_type {};
template <class E, std::size_t N>
struct IsStdArray<std::array<E, N>> : std::true_type {};
template <class T>
struct IsSequence : std::false_type {};
template <class E, class A>
struct IsSequence<std::vector<E, A>> : std::true_type {};
template <class E, class A>
struct IsSequence<std::deque<E, A>> : std::true_type {};
template <class T>
struct IsOrdered : std::false_type {};
template <class K, class V, class C, class A>
struct IsOrdered<std::map<K, V, C, A>> : std::true_type {};
template <class K, class C, class A>
struct IsOrdered<std::set<K, C, A>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class S>
struct IsFunction<std::function<S>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class O, class D>
struct IsUniquePtr<std::unique_ptr<O, D>> : std::true_type {};
template <class T>
struct IsAtomic : std::false_type {};
template <class V>
struct IsAtomic<std::atomic<V>> : std::true_type {};
template <class T>
struct IsOneBased : std::false_type {};
template <class E>
struct IsOneBased<OneBasedArray<E>> : std::true_type {};
// A matrix of the records counts its rows from 1 and its columns from 0 or
// 1, which it does not tell: columns 0 to cols() - 1 of each row lie within
// its storage either way, and reach every element but, for columns from 1,
// the very last (column 0 of a row is then the end of the row before).
template <class T>
struct IsOneBasedMatrix : std::false_type {};
template <class E>
struct IsOneBasedMatrix<OneBasedMatrix<E>> : std::true_type {};

template <class T>
constexpr bool IsFieldRecord() {
  return std::is_class_v<T> && (std::is_aggregate_v<T> || PublicFieldCount<T>::value > 0) &&
         !IsStdArray<T>::value;
}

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
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    out << (value == nullptr ? "null" : "a function");
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr)
      out << "null";
    else
      out << "an object at " << static_cast<const void*>(value);
  } else {
    out << "another value";
  }
  return out.str();
}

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
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
                std::is_null_pointer_v<T>) {
    return was == now;  // -0 and 0
  } else if constexpr (std::is_same_v<T, std::string>) {
    return was == now;
  } else if constexpr (IsSequence<T>::value || IsOrdered<T>::value) {
    if (was.size() != now.size()) return false;
    if constexpr (IsSequence<T>::value && std::is_trivially_copyable_v<typename T::value_type> &&
                  std::is_same_v<T, std::vector<typename T::value_type>> &&
                  !std::is_same_v<typename T::value_type, bool>) {
      if (was.empty() ||
          std::memcmp(was.data(), now.data(), was.size() * sizeof(typename T::value_type)) == 0)
        return true;
    }
    for (auto w = was.begin(), n = now.begin(); w != was.end(); ++w, ++n)
      if (!Same(*w, *n)) return false;
    return true;
  } else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) {
    for (std::size_t i = 0; i < std::size(was); ++i)
      if (!Same(was[i], now[i])) return false;
    return true;
  } else if constexpr (IsPair<T>::value) {
    return Same(was.first, now.first) && Same(was.second, now.second);
  } else if constexpr (IsOptional<T>::value) {
    if (was.has_value() != now.has_value()) return false;
    return !was.has_value() || Same(*was, *now);
  } else if constexpr (IsOneBased<T>::value) {
    if (was.lo() != now.lo() || was.hi() != now.hi()) return false;
    for (int i = was.lo(); i <= was.hi(); ++i)
      if (!Same(was[i], now[i])) return false;
    return true;
  } else if constexpr (IsOneBasedMatrix<T>::value) {
    if (was.rows() != now.rows() || was.cols() != now.cols()) return false;
    for (int i = 1; i <= was.rows(); ++i)
      for (int j = 0; j < was.cols(); ++j)
        if (!Same(was[i][j], now[i][j])) return false;
    return true;
  } else if constexpr (IsFunction<T>::value) {
    return static_cast<bool>(was) == static_cast<bool>(now) &&
           was.target_type() == now.target_type();
  } else if constexpr (IsFieldRecord<T>()) {
    return SameFields(was, now, std::make_index_sequence<FieldCount<T>()>{});
  } else if constexpr (requires {
                         { was == now } -> std::convertible_to<bool>;
                       }) {
    return was == now;
  } else if constexpr (requires {
                         { was.Equals(now) } -> std::convertible_to<bool>;
                       }) {
    return was.Equals(now);
  } else if constexpr (std::is_trivially_copyable_v<T>) {
    return false;  // a class of private values, told by its bytes above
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
  if constexpr (IsSequence<T>::value || IsOrdered<T>::value) {
    if (was.size() != now.size()) {
      lines.Add(path + ": was " + std::to_string(was.size()) + " elements, now " +
                std::to_string(now.size()));
      return;
    }
    std::size_t i = 0;
    for (auto w = was.begin(), n = now.begin(); w != was.end(); ++w, ++n, ++i)
      Compare(path + "[" + std::to_string(i) + "]", *w, *n, lines);
  } else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) {
    for (std::size_t i = 0; i < std::size(was); ++i)
      Compare(path + "[" + std::to_string(i) + "]", was[i], now[i], lines);
  } else if constexpr (IsPair<T>::value) {
    Compare(path + ".first", was.first, now.first, lines);
    Compare(path + ".second", was.second, now.second, lines);
  } else if constexpr (IsOptional<T>::value) {
    if (was.has_value() && now.has_value())
      Compare(path, *was, *now, lines);
    else
      lines.Add(path + (was.has_value() ? ": was set, now empty" : ": was empty, now set"));
  } else if constexpr (IsOneBased<T>::value) {
    if (was.lo() != now.lo() || was.hi() != now.hi()) {
      lines.Add(path + ": was [" + std::to_string(was.lo()) + ", " + std::to_string(was.hi()) +
                "], now [" + std::to_string(now.lo()) + ", " + std::to_string(now.hi()) + "]");
      return;
    }
    for (int i = was.lo(); i <= was.hi(); ++i)
      Compare(path + "[" + std::to_string(i) + "]", was[i], now[i], lines);
  } else if constexpr (IsOneBasedMatrix<T>::value) {
    if (was.rows() != now.rows() || was.cols() != now.cols()) {
      lines.Add(path + ": was " + std::to_string(was.rows()) + " x " + std::to_string(was.cols()) +
                ", now " + std::to_string(now.rows()) + " x " + std::to_string(now.cols()));
      return;
    }
    for (int i = 1; i <= was.rows(); ++i)
      for (int j = 0; j < was.cols(); ++j)
        Compare(path + "[" + std::to_string(i) + "][" + std::to_string(j) + "]", was[i][j],
                now[i][j], lines);
  } else if constexpr (IsFunction<T>::value) {
    lines.Add(path + ": another function now");
  } else if constexpr (IsFieldRecord<T>()) {
    CompareFields(path, was, now, lines, std::make_index_sequence<FieldCount<T>()>{});
  } else {
    lines.Add(path + ": was " + Shown(was) + ", now " + Shown(now));
  }
}

// --- Each kind of record, kept --------------------------------------------

// What a record's value is kept as: a copy where it has one; an atomic by
// its value; an object held by an owning pointer by which object it is (a
// test that makes one leaves it to the tests after it; what can be put
// back is its absence); an aggregate that cannot be copied (it holds an
// atomic or an owning pointer) by what each of its fields is kept as.
template <class T>
constexpr bool KeptField() {
  return !std::is_copy_assignable_v<T> && IsFieldRecord<T>();
}
template <class T>
constexpr bool KeptSequence() {
  if constexpr (IsSequence<T>::value || IsStdArray<T>::value)
    return !std::is_copy_assignable_v<typename T::value_type>;
  else
    return false;
}

template <class T>
auto Take(const T& live);
template <class Record, std::size_t... I>
auto TakeFields(const Record& live, std::index_sequence<I...>) {
  const auto fields = TieFields<sizeof...(I)>(live);
  return std::make_tuple(Take(std::get<I>(fields))...);
}
template <class T>
auto Take(const T& live) {
  if constexpr (KeptField<T>()) {
    return TakeFields(live, std::make_index_sequence<FieldCount<T>()>{});
  } else if constexpr (KeptSequence<T>()) {
    std::vector<decltype(Take(std::declval<const typename T::value_type&>()))> kept;
    for (const auto& element : live) kept.push_back(Take(element));
    return kept;
  } else if constexpr (IsAtomic<T>::value)
    return live.load();
  else if constexpr (IsUniquePtr<T>::value)
    return static_cast<const void*>(live.get());
  else
    return T(live);
}
template <class T>
using Kept = decltype(Take(std::declval<const T&>()));

template <class T>
bool SameAsKept(const Kept<T>& kept, const T& live);
template <class Record, std::size_t... I>
bool SameFieldsAsKept(const Kept<Record>& kept, const Record& live, std::index_sequence<I...>) {
  const auto fields = TieFields<sizeof...(I)>(live);
  return (SameAsKept(std::get<I>(kept), std::get<I>(fields)) && ...);
}
template <class T>
bool SameAsKept(const Kept<T>& kept, const T& live) {
  if constexpr (KeptField<T>()) {
    return SameFieldsAsKept(kept, live, std::make_index_sequence<FieldCount<T>()>{});
  } else if constexpr (KeptSequence<T>()) {
    if (kept.size() != live.size()) return false;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (!SameAsKept(kept[i], live[i])) return false;
    return true;
  } else if constexpr (IsAtomic<T>::value)
    return Same(kept, live.load());
  else if constexpr (IsUniquePtr<T>::value)
    return kept == static_cast<const void*>(live.get());
  else
    return Same(kept, live);
}

template <class T>
void CompareWithKept(const std::string& path, const Kept<T>& kept, const T& live,
                     ChangeLines& lines);
template <class Record, std::size_t... I>
void CompareFieldsWithKept(const std::string& path, const Kept<Record>& kept, const Record& live,
                           ChangeLines& lines, std::index_sequence<I...>) {
  constexpr std::size_t count = sizeof...(I);
  const auto fields = TieFields<count>(live);
  const std::vector<std::string>& names = DeclaredFields(TypeName(typeid(Record)));
  auto nameOf = [&names](std::size_t i) {
    return names.size() == count ? names[i] : "field " + std::to_string(i + 1);
  };
  (CompareWithKept(path + "." + nameOf(I), std::get<I>(kept), std::get<I>(fields), lines), ...);
}
template <class T>
void CompareWithKept(const std::string& path, const Kept<T>& kept, const T& live,
                     ChangeLines& lines) {
  if constexpr (KeptField<T>()) {
    CompareFieldsWithKept(path, kept, live, lines, std::make_index_sequence<FieldCount<T>()>{});
  } else if constexpr (KeptSequence<T>()) {
    if (kept.size() != live.size())
      lines.Add(path + ": was " + std::to_string(kept.size()) + " elements, now " +
                std::to_string(live.size()));
    else
      for (std::size_t i = 0; i < kept.size(); ++i)
        CompareWithKept(path + "[" + std::to_string(i) + "]", kept[i], live[i], lines);
  } else if constexpr (IsAtomic<T>::value)
    Compare(path, kept, live.load(), lines);
  else if constexpr (IsUniquePtr<T>::value)
    Compare(path, kept, static_cast<const void*>(live.get()), lines);
  else
    Compare(path, kept, live, lines);
}

template <class T>
void PutBackKept(const Kept<T>& kept, T& live);
template <class Record, std::size_t... I>
void PutBackFields(const Kept<Record>& kept, Record& live, std::index_sequence<I...>) {
  const auto fields = TieFields<sizeof...(I)>(live);
  (PutBackKept(std::get<I>(kept), std::get<I>(fields)), ...);
}
template <class T>
void PutBackKept(const Kept<T>& kept, T& live) {
  if constexpr (KeptField<T>()) {
    PutBackFields(kept, live, std::make_index_sequence<FieldCount<T>()>{});
  } else if constexpr (KeptSequence<T>()) {
    // Elements that cannot be copied come back as far as they can: none
    // where there were none, each one's fields where their number is kept.
    if constexpr (IsSequence<T>::value)
      if (kept.empty()) live.clear();
    if (kept.size() == live.size())
      for (std::size_t i = 0; i < kept.size(); ++i) PutBackKept(kept[i], live[i]);
  } else if constexpr (IsAtomic<T>::value)
    live.store(kept);
  else if constexpr (IsUniquePtr<T>::value) {
    if (kept == nullptr) live.reset();
  } else if (!Same(kept, live))
    live = kept;
}

template <class T>
class KeptCopy final : public KeptRecord {
 public:
  KeptCopy(std::string recordName, T& live)
      : KeptRecord(std::move(recordName)), live_(live), kept_(Take(live)) {}
  void AddChanges(std::vector<std::string>& out) const override {
    if (!Changed()) return;
    ChangeLines lines(name);
    CompareWithKept(name, kept_, live_, lines);
    lines.AppendTo(out);
  }
  bool Changed() const override { return !SameAsKept(kept_, live_); }
  void PutBack() const override { PutBackKept(kept_, live_); }

 private:
  T& live_;
  const Kept<T> kept_;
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
  if constexpr (IsStdArray<T>::value || IsSequence<T>::value || IsOptional<T>::value) {
    AddTypesOf<typename T::value_type>(types);
  } else if constexpr (IsOneBased<T>::value) {
    AddTypesOf<std::remove_cvref_t<decltype(std::declval<const T&>()[1])>>(types);
  } else if constexpr (IsOrdered<T>::value) {
    AddTypesOf<typename T::key_type>(types);
    AddTypesOf<typename T::value_type>(types);
  } else if constexpr (IsPair<T>::value) {
    AddTypesOf<typename T::first_type>(types);
    AddTypesOf<typename T::second_type>(types);
  } else if constexpr (std::is_array_v<T>) {
    AddTypesOf<std::remove_extent_t<T>>(types);
  } else if constexpr (IsFieldRecord<T>()) {
    const std::string type = TypeName(typeid(T));
    types[type] = {type, FieldCount<T>(), DeclaredFields(type)};
    AddFieldTypes<T>(types, std::make_index_sequence<FieldCount<T>()>{});
  }
}

// --- Each value of a record, changed (FieldChange) -------------------------

template <class T>
void AddChanges(const std::string& path, T& live, std::vector<FieldChange>& out);

template <class Record, std::size_t... I>
void AddFieldChanges(const std::string& path, Record& live, std::vector<FieldChange>& out,
                     std::index_sequence<I...>) {
  constexpr std::size_t count = sizeof...(I);
  const auto fields = TieFields<count>(live);
  const std::vector<std::string>& names = DeclaredFields(TypeName(typeid(Record)));
  auto nameOf = [&names](std::size_t i) {
    return names.size() == count ? names[i] : "field " + std::to_string(i + 1);
  };
  (AddChanges(path + "." + nameOf(I), std::get<I>(fields), out), ...);
}

template <class T>
void AddChanges(const std::string& path, T& live, std::vector<FieldChange>& out) {
  if constexpr (std::is_const_v<T>) {
    return;
  } else if constexpr (std::is_same_v<T, bool>) {
    out.push_back({path, [&live] { live = !live; }});
  } else if constexpr (std::is_integral_v<T>) {
    // Integers are flags (0 or 1) as often as counts.
    out.push_back({path, [&live] { live = static_cast<T>(live == 1 ? 0 : live + 1); }});
  } else if constexpr (std::is_floating_point_v<T>) {
    out.push_back({path, [&live] { live = static_cast<T>(live * 1.5 + 0.25); }});
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.push_back({path, [&live] { live += "~"; }});
  } else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) {
    for (std::size_t i = 0; i < std::size(live); ++i)
      AddChanges(path + "[" + std::to_string(i) + "]", live[i], out);
  } else if constexpr (IsSequence<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, bool>) {
      if (!live.empty()) out.push_back({path + "[0]", [&live] { live[0] = !live[0]; }});
    } else if (!live.empty()) {
      AddChanges(path + "[0]", live.front(), out);
    }
  } else if constexpr (IsOneBased<T>::value) {
    if (live.size() > 0)
      AddChanges(path + "[" + std::to_string(live.lo()) + "]", live[live.lo()], out);
  } else if constexpr (IsOptional<T>::value) {
    if (live.has_value()) AddChanges(path, *live, out);
  } else if constexpr (IsFieldRecord<T>() && !IsAtomic<T>::value) {
    AddFieldChanges(path, live, out, std::make_index_sequence<FieldCount<T>()>{});
  }
}

}  // namespace watch

// A record of a layer's list, watched by the tests' main.
template <class T>
WatchedRecord Watch(const char* name, T& record) {
  return {name,
          [name, &record]() -> std::unique_ptr<KeptRecord> {
            return std::make_unique<watch::KeptCopy<T>>(name, record);
          },
          &watch::AddTypesOf<T>,
          [name, &record] {
            std::vector<FieldChange> out;
            watch::AddChanges(std::string(name), record, out);
            return out;
          }};
}

}  // namespace testsupport
