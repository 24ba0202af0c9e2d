// Who writes each program-wide record of src/state, measured in the code
// and held against the table of docs/internals.md, so that the table
// cannot drift: a folder that starts writing a record, or stops, fails here
// with the row as it should read.
//
// A record is every variable a header of src/state declares extern (links,
// the std::function hooks, are the link-wiring test's). A folder writes it
// where one of its files assigns to it or to a part of it (=, op=, ++, --),
// calls a mutating member (push_back, clear, store ...), or binds a
// non-const reference to it and writes through that within the block, or
// takes its address for a pointer not to const. A write through a
// reference that a function takes or hands out is not seen: the few there
// are stand in WritesThroughHandedReferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

fs::path WriterScanSourceRoot() {
  return SourceRoot() / "src";
}

fs::path RecordTableDocument() {
  return SourceRoot() / "docs" / "internals.md";
}

// The folders in their layer order, for the table's "written by" column.
const std::vector<std::string>& WriterFolderOrder() {
  static const std::vector<std::string> order = {
      "platform",      "ui",      "resources",   "numerics", "plot",    "data", "lamm", "models",
      "distributions", "engines", "equilibrium", "tools",    "display", "app"};
  return order;
}

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The text with comments and the insides of string and character literals
// blanked, line breaks kept.
std::string WithoutCommentsAndLiterals(const std::string& s) {
  std::string out = s;
  const std::size_t n = s.size();
  auto blank = [&out](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < out.size(); ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  std::size_t i = 0;
  while (i < n) {
    if (s.compare(i, 2, "//") == 0) {
      const std::size_t end = std::min(s.find('\n', i), n);
      blank(i, end);
      i = end;
    } else if (s.compare(i, 2, "/*") == 0) {
      const std::size_t close = s.find("*/", i + 2);
      const std::size_t end = close == std::string::npos ? n : close + 2;
      blank(i, end);
      i = end;
    } else if (s[i] == 'R' && i + 1 < n && s[i + 1] == '"' &&
               (i == 0 || !IsWordChar(s[i - 1]) || s[i - 1] == '8' || s[i - 1] == 'u' ||
                s[i - 1] == 'U' || s[i - 1] == 'L')) {
      const std::size_t open = s.find('(', i + 2);
      if (open == std::string::npos) return out;
      const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      const std::size_t at = s.find(close, open);
      const std::size_t end = at == std::string::npos ? n : at + close.size();
      blank(i + 2, end - 1);
      i = end;
    } else if (s[i] == '"' ||
               (s[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
      // A quote after a hex digit is a digit separator (1'000), not a literal.
      const char quote = s[i];
      std::size_t j = i + 1;
      while (j < n && s[j] != quote && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

std::size_t SkipSpace(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0) ++i;
  return i;
}

// The end of the member chain after a name (.a, ->b, [i], (args)), and the
// member called last when the chain ends with a call.
std::size_t ChainEnd(const std::string& s, std::size_t i, std::string& calledMember) {
  std::string member;
  calledMember.clear();
  for (;;) {
    std::size_t j = SkipSpace(s, i);
    if (j < s.size() && (s[j] == '.' || s.compare(j, 2, "->") == 0)) {
      j = SkipSpace(s, j + (s[j] == '.' ? 1 : 2));
      const std::size_t start = j;
      while (j < s.size() && IsWordChar(s[j])) ++j;
      if (j == start) return i;
      member = s.substr(start, j - start);
      calledMember.clear();
      i = j;
      continue;
    }
    if (j < s.size() && (s[j] == '[' || s[j] == '(')) {
      const char open = s[j], close = open == '[' ? ']' : ')';
      int depth = 0;
      std::size_t k = j;
      for (; k < s.size(); ++k) {
        if (s[k] == open) ++depth;
        if (s[k] == close && --depth == 0) break;
      }
      calledMember = open == '(' ? member : std::string();
      member.clear();
      i = std::min(k + 1, s.size());
      continue;
    }
    return i;
  }
}

bool IsMutatingMember(const std::string& name) {
  static const std::set<std::string> names = {
      "push_back", "emplace_back", "pop_back",  "clear", "assign", "resize",
      "insert",    "emplace",      "erase",     "fill",  "swap",   "store",
      "exchange",  "fetch_add",    "fetch_sub", "reset", "Reset",  "Clear"};
  return names.count(name) > 0;
}

bool AssignmentFollows(const std::string& s, std::size_t i) {
  i = SkipSpace(s, i);
  if (i >= s.size()) return false;
  if (s.compare(i, 2, "++") == 0 || s.compare(i, 2, "--") == 0) return true;
  if (s[i] == '=') return i + 1 >= s.size() || s[i + 1] != '=';
  for (const char* op : {"+=", "-=", "*=", "/=", "%=", "|=", "&=", "^=", "<<=", ">>="})
    if (s.compare(i, std::char_traits<char>::length(op), op) == 0) return true;
  return false;
}

bool IncrementPrecedes(const std::string& s, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])) != 0) --i;
  return i >= 2 && (s.compare(i - 2, 2, "++") == 0 || s.compare(i - 2, 2, "--") == 0);
}

// Where the name stands as itself (not as a member of something else or a
// longer word), from `from` up to `to`.
std::vector<std::size_t> UsesOf(const std::string& s, const std::string& name, std::size_t from,
                                std::size_t to) {
  std::vector<std::size_t> at;
  for (std::size_t i = s.find(name, from); i != std::string::npos && i < to;
       i = s.find(name, i + 1)) {
    const std::size_t end = i + name.size();
    if (end < s.size() && IsWordChar(s[end])) continue;
    if (i > 0 && (IsWordChar(s[i - 1]) || s[i - 1] == '.')) continue;
    if (i > 1 && s.compare(i - 2, 2, "->") == 0) continue;
    if (i > 2 && s.compare(i - 2, 2, "::") == 0 && IsWordChar(s[i - 3])) continue;
    at.push_back(i);
  }
  return at;
}

// "&Name..." handing out a pointer that is not to const: whoever holds it
// may write.
bool MutableAddressTaken(const std::string& s, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])) != 0) --i;
  if (i == 0 || s[i - 1] != '&') return false;
  std::size_t j = i - 1;
  while (j > 0 && std::isspace(static_cast<unsigned char>(s[j - 1])) != 0) --j;
  if (j > 0 && (IsWordChar(s[j - 1]) || std::string(")]&").find(s[j - 1]) != std::string::npos))
    return false;  // a bitwise and, or a logical one
  std::size_t start = j;
  while (start > 0 && std::string(";{}").find(s[start - 1]) == std::string::npos) --start;
  std::istringstream statement(s.substr(start, j - start));
  std::string word;
  while (statement >> word)
    if (word == "const" || word.rfind("const", 0) == 0) return false;
  return true;
}

bool WrittenAt(const std::string& s, std::size_t at, std::size_t nameLength) {
  if (IncrementPrecedes(s, at) || MutableAddressTaken(s, at)) return true;
  std::string called;
  const std::size_t end = ChainEnd(s, at + nameLength, called);
  return AssignmentFollows(s, end) || IsMutatingMember(called);
}

// The alias a non-const reference declaration binds to the use at `at`
// ("Record& r = Name...;", "auto& r = Name...", "for (auto& r : Name...)"),
// or empty.
std::string BoundAlias(const std::string& s, std::size_t at) {
  std::size_t i = at;
  auto back = [&]() {
    while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])) != 0) --i;
  };
  back();
  if (i == 0 || (s[i - 1] != '=' && s[i - 1] != ':')) return {};
  --i;
  if (i > 0 && std::string("=!<>+-*/%|&^:").find(s[i - 1]) != std::string::npos) return {};
  back();
  const std::size_t aliasEnd = i;
  while (i > 0 && IsWordChar(s[i - 1])) --i;
  if (i == aliasEnd) return {};
  const std::string alias = s.substr(i, aliasEnd - i);
  back();
  if (i == 0 || s[i - 1] != '&' || (i > 1 && s[i - 2] == '&')) return {};
  // The declaration's type: from the statement's start to the '&'.
  std::size_t start = i - 1;
  while (start > 0 && std::string(";{}(),").find(s[start - 1]) == std::string::npos) --start;
  std::istringstream type(s.substr(start, i - 1 - start));
  std::string word;
  bool any = false;
  while (type >> word) {
    if (word == "const" || word == "return") return {};
    any = true;
  }
  return any ? alias : std::string();
}

// The end of the block that holds position `at`.
std::size_t BlockEnd(const std::string& s, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth < 0) return i;
  }
  return s.size();
}

bool FileWrites(const std::string& s, const std::string& name) {
  for (std::size_t at : UsesOf(s, name, 0, s.size())) {
    if (WrittenAt(s, at, name.size())) return true;
    const std::string alias = BoundAlias(s, at);
    if (alias.empty()) continue;
    for (std::size_t use : UsesOf(s, alias, at + name.size(), BlockEnd(s, at)))
      if (WrittenAt(s, use, alias.size())) return true;
  }
  return false;
}

// The variables each header of src/state declares extern, hooks left out;
// keyed by the header's name without ".h".
std::map<std::string, std::vector<std::string>> StateRecords() {
  std::map<std::string, std::vector<std::string>> records;
  for (const auto& entry : fs::directory_iterator(WriterScanSourceRoot() / "state")) {
    if (entry.path().extension() != ".h") continue;
    std::istringstream in(ReadWholeFile(entry.path().string()));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("extern ", 0) != 0 || line.find("std::function") != std::string::npos)
        continue;
      const std::size_t semicolon = line.rfind(';');
      if (semicolon == std::string::npos) continue;
      std::size_t start = semicolon;
      while (start > 0 && IsWordChar(line[start - 1])) --start;
      records[entry.path().stem().string()].push_back(line.substr(start, semicolon - start));
    }
  }
  return records;
}

// Writes the scan cannot see, each through a reference a function hands
// out: the c(s) fit's items give the fit references to the values it floats.
const std::map<std::string, std::set<std::string>>& WritesThroughHandedReferences() {
  static const std::map<std::string, std::set<std::string>> writes = {
      {"SpeciesEngineParameters", {"distributions"}}};
  return writes;
}

// For each header of src/state, the folders outside state whose files write
// one of its records (src/app with all its subfolders counts as "app").
std::map<std::string, std::set<std::string>> MeasuredWriters() {
  const auto records = StateRecords();
  std::map<std::string, std::set<std::string>> writers;
  for (const auto& [header, names] : records) writers[header];
  for (const auto& [header, folders] : WritesThroughHandedReferences())
    writers[header].insert(folders.begin(), folders.end());
  const fs::path src = WriterScanSourceRoot();
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const std::string folder = rel.substr(0, rel.find('/'));
    if (folder == "state" || folder == rel) continue;
    const std::string raw = ReadWholeFile(entry.path().string());
    const std::string text = WithoutCommentsAndLiterals(raw);
    for (const auto& [header, names] : records)
      for (const std::string& name : names)
        if (text.find(name) != std::string::npos && FileWrites(text, name)) {
          writers[header].insert(folder);
          break;
        }
  }
  return writers;
}

std::string WriterList(const std::set<std::string>& folders) {
  std::string list;
  for (const std::string& folder : WriterFolderOrder())
    if (folders.count(folder)) list += (list.empty() ? "" : ", ") + folder;
  for (const std::string& folder : folders)
    if (std::find(WriterFolderOrder().begin(), WriterFolderOrder().end(), folder) ==
        WriterFolderOrder().end())
      list += (list.empty() ? "" : ", ") + folder;
  return list.empty() ? "none" : list;
}

struct DocumentedRecordRow {
  std::string owner;
  std::string writers;
};

std::string TrimmedCell(const std::string& cell) {
  const std::size_t first = cell.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// The rows of the table under "## Program-wide records", keyed by the
// headers named in backticks in the first cell.
std::map<std::string, DocumentedRecordRow> DocumentedWriters() {
  std::istringstream in(ReadWholeFile(RecordTableDocument().string()));
  std::map<std::string, DocumentedRecordRow> rows;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line.rfind("## Program-wide records", 0) == 0;
    if (!inSection || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) cells.push_back(TrimmedCell(cell));
    if (cells.size() < 3) continue;
    // A row may name several headers that share owner and writers.
    for (std::size_t open = cells[0].find('`'); open != std::string::npos;) {
      const std::size_t close = cells[0].find('`', open + 1);
      if (close == std::string::npos) break;
      rows[cells[0].substr(open + 1, close - open - 1)] = {cells[1], cells[2]};
      open = cells[0].find('`', close + 1);
    }
  }
  return rows;
}

}  // namespace

TEST(RecordWriters, TheRecordTableNamesEveryFolderThatWritesEachRecord) {
  const auto measured = MeasuredWriters();
  ASSERT_GT(measured.size(), 20u);
  const auto documented = DocumentedWriters();
  std::string expectedTable;
  bool differs = false;
  for (const auto& [header, folders] : measured) {
    const auto row = documented.find(header);
    const std::string owner = row == documented.end() ? "?" : row->second.owner;
    const std::string writers = WriterList(folders);
    expectedTable += "| `" + header + "` | " + owner + " | " + writers + " |\n";
    if (row == documented.end()) {
      ADD_FAILURE() << "state/" << header << ".h has no row in docs/internals.md";
      differs = true;
    } else if (row->second.writers != writers) {
      ADD_FAILURE() << "state/" << header << ".h is written by " << writers << "; the table says "
                    << row->second.writers;
      differs = true;
    }
  }
  for (const auto& [header, row] : documented)
    if (!measured.count(header)) {
      ADD_FAILURE() << "docs/internals.md names `" << header
                    << "`, which is no header of src/state declaring a record";
      differs = true;
    }
  if (differs) ADD_FAILURE() << "the rows as the code has them:\n" << expectedTable;
}

// The scanner's rules on a small text: what counts as a write and what
// does not.
TEST(RecordWriters, WritesAreToldFromReads) {
  const struct {
    const char* code;
    bool writes;
  } cases[] = {
      {"x = Rec.a;", false},
      {"if (Rec.a == 1) f();", false},
      {"Rec.a = 1;", true},
      {"Rec.list[i].b += 2;", true},
      {"++Rec.count;", true},
      {"Rec.count--;", true},
      {"Rec.items.push_back(1);", true},
      {"Rec.items.size();", false},
      {"const auto& r = Rec; r.a = 1;", false},
      {"{ auto& r = Rec; r.a = 1; }", true},
      {"{ RecType& r = Rec; g(r.a); } r.a = 1;", false},
      {"for (auto& item : Rec.items) item.x = 0;", true},
      {"for (const auto& item : Rec.items) sum += item.x;", false},
      {"x = cond ? Rec.a : Rec.b;", false},
      {"Other.Rec.a = 1;", false},
      {"p->Rec = 1;", false},
      {"// Rec.a = 1;\n", false},
      {"s = \"Rec.a = 1\";", false},
      {"Rec.flag.store(true);", true},
      {"bool ok = Rec != 0;", false},
      {"Fill(&Rec.values);", true},
      {"const float* p = &Rec.values[1];", false},
      {"if (a && Rec.on) f(b & Rec.mask);", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileWrites(WithoutCommentsAndLiterals(c.code), "Rec"), c.writes) << c.code;
}
