#pragma once
// The program-wide records of src/state as the tests see them: the tests'
// main takes them all before each test and fails the test that leaves one
// changed, naming the record and the field, so that no test meets what
// another left and no order of the tests can matter.
//
// A fixture that changes a record puts it back: it keeps the record in
// SetUp and assigns it back in TearDown, or holds a RecordsKept, which puts
// back every record when the fixture ends.

#include <cstddef>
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

// The records the snapshot takes, by their names in src/state.
std::vector<std::string> WatchedRecordNames();
// The records of src/state it leaves alone, with the reason.
std::vector<std::pair<std::string, std::string>> UnwatchedRecords();

// For the watch's own test: each aggregate the snapshot looks into, by
// type name, with its number of fields as counted and as its header
// declares them (the names the messages give).
struct RecordTypeFields {
  std::string type;
  std::size_t counted = 0;
  std::vector<std::string> declared;
};
std::vector<RecordTypeFields> WatchedRecordTypes();

}  // namespace testsupport
