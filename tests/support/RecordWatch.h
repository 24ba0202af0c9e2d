#pragma once
// The program-wide records as the tests see them: the tests' main takes
// them all before each test and fails the test that leaves one changed,
// naming the record and the field, so that no test meets what another left
// and no order of the tests can matter.
//
// Each library of src/ lists its records in a file of its own
// (RecordWatch<Library>.cpp, the lowest ones in RecordWatch.cpp), which
// every test executable that links the library compiles in
// (tests/CMakeLists.txt); the watch takes the records of every list linked.
//
// A fixture that changes a record puts it back: it keeps the record in
// SetUp and assigns it back in TearDown, or holds a RecordsKept, which puts
// back every record when the fixture ends.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct KeptRecord;

// What a test had of the program-wide records at one moment.
class RecordSnapshot {
 public:
  RecordSnapshot();
  ~RecordSnapshot();
  RecordSnapshot(const RecordSnapshot&) = delete;
  RecordSnapshot& operator=(const RecordSnapshot&) = delete;
  // Every field that differs now from the snapshot, one line each
  // ("ModelParameters.Meniscus: was 6.5, now 7"), by record in the order
  // of WatchedRecordNames().
  std::vector<std::string> Changes() const;
  // Whether any record differs now (cheaper than Changes: names nothing).
  bool AnyChanged() const;
  // The names of the records that differ now from the snapshot.
  std::vector<std::string> ChangedRecords() const;
  // Assigns every record its value of the snapshot.
  void PutBack() const;

 private:
  std::vector<std::unique_ptr<KeptRecord>> kept_;
};

// Keeps every program-wide record while it lives and puts them back at its
// end: a member of a fixture whose tests run commands that change many.
class RecordsKept {
 public:
  RecordsKept() = default;
  ~RecordsKept() { kept_.PutBack(); }
  RecordsKept(const RecordsKept&) = delete;
  RecordsKept& operator=(const RecordsKept&) = delete;

 private:
  RecordSnapshot kept_;
};

// For the watch's own test: each aggregate the snapshot looks into, by
// type name, with its number of fields as counted and as its header
// declares them (the names the messages give).
struct RecordTypeFields {
  std::string type;
  std::size_t counted = 0;
  std::vector<std::string> declared;
};

// One change of one value a record holds: its path from the record
// ("ScanDataSet.ScanHeaders[1].Time") and what makes it. A flag is
// flipped, a number moved off its value, a text lengthened; of an array
// each element of a fixed one, the first of one that grows. Enumerations,
// pointers, functions and owned objects are not changed.
struct FieldChange {
  std::string path;
  std::function<void()> make;
};

// One record of a library's list: its name, how to keep it, the aggregates
// it holds, and every change of one of its values (made by Watch,
// support/RecordWatchKinds.h).
struct WatchedRecord {
  std::string name;
  std::function<std::unique_ptr<KeptRecord>()> keep;
  void (*addTypes)(std::map<std::string, RecordTypeFields>&) = nullptr;
  std::function<std::vector<FieldChange>()> changes;
};

// The records a library declares (every variable a header of its folder
// declares extern), each watched or left alone with the reason.
struct LayerRecords {
  std::string folder;  // under src/
  std::vector<WatchedRecord> watched;
  std::vector<std::pair<std::string, std::string>> unwatched;
};

// Adds a library's list to the watch; called as the program starts, by a
// file's static initialiser, so that linking the file is all it takes.
bool RegisterLayerRecords(LayerRecords (*list)());
// The lists of the libraries this executable links, the lowest first.
const std::vector<LayerRecords>& WatchedLayers();

// Every change of one value of every record the watch takes
// (WatchedRecord::changes), record by record in the order of
// WatchedRecordNames().
std::vector<FieldChange> ChangesOfEveryWatchedValue();

// The records the snapshot takes, by name.
std::vector<std::string> WatchedRecordNames();
// The records it leaves alone, with the reason.
std::vector<std::pair<std::string, std::string>> UnwatchedRecords();
std::vector<RecordTypeFields> WatchedRecordTypes();

}  // namespace testsupport
