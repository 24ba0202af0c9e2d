// One place turns a word of a file into a number: WholeDecimalWord
// (numerics/NumberLines.h), with WholeDecimalOrNonFiniteWord,
// FloatWordProblem, ReadNumberPerLine and the scan reader's DecimalWordValue
// on it. It reads a word whole or not at all.
// The C library's conversions and stream extraction read a word's leading
// number ("1,800" as 1, "50000x" as 50000) or stop at the first word that is
// none, and a file read through them runs on a prefix of itself without a
// word said. This test reads every source of src/ for such a conversion and
// names each one that no entry below allows, with its line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A conversion that may stand where it stands, and why: what it converts is
// typed into a box or a form (checked where it is typed), text the program
// makes itself, or the system's own records.
struct AllowedConversion {
  const char* file;      // relative to src/
  const char* function;  // as the source calls it
  const char* reason;
};

const AllowedConversion kAllowed[] = {
    {"numerics/NumberLines.cpp", "strtod_l", "the one place: a word already found whole"},
    {"numerics/NumberLines.cpp", "strtod", "the one place, where the C locale cannot be had"},
    {"ui/Boxes.cpp", "strtod", "typed input: the decimal prefix an entry box's check found"},
    {"app/scantools/FluorescenceCommands.cpp", "atof", "typed input: a form's field"},
    {"engines/SolventDialogSupport.h", "atof", "typed input: a form's field"},
    {"distributions/PriorDialog.cpp", "atof", "typed input: a form's field"},
    {"models/NonidealModelEntries.cpp", "atof", "typed input, checked by IsNumber first"},
    {"models/LammNumericsDialog.cpp", "atof", "typed input: a form's field"},
    {"models/ModelSpecificEntries.cpp", "atof", "typed input: a form's field"},
    {"models/MatrixBoxes.cpp", "sscanf", "typed input: a cell of a matrix box"},
    {"models/ParamsBoxCheck.cpp", "atof", "typed input: the parameter box's fields"},
    {"models/ParamsBoxCheck.cpp", "strtod", "typed input: the parameter box's fields"},
    {"models/ParametersCommand.cpp", "atof", "text the program printed itself (a field's digits)"},
    {"numerics/DenseKernels.cpp", "atoi", "the system's records: /proc task folder names"},
    {"numerics/DenseKernels.cpp", "strtoull", "the system's records: /proc/self/maps"},
    {"app/batch/BatchKeys.cpp", "from_chars", "the parameter file: checked whole (ptr at end)"},
    {"app/batch/BatchTagSearch.cpp", "from_chars", "the parameter file: checked whole"},
    {"app/serial/MonitorSerialFit.cpp", "strtol", "checked whole (end at the word's end)"},
    {"app/batch/BatchOutputFolder.cpp", ">>", "the run's own record of its files"},
};

// The conversions of the C and C++ libraries that take a number from text.
const std::regex kConversion(
    R"(\b(?:std::)?(strto(?:d|f|ld|l|ll|ul|ull|imax|umax|d_l|f_l)|ato(?:f|i|l|ll)|v?s?scanf|fscanf|sto(?:d|f|ld|i|l|ll|ul|ull)|from_chars)\s*\()");

// Streams a source declares (std::istringstream in(...), std::ifstream f,
// std::istream& in).
const std::regex kStreamDeclaration(
    R"(std::(?:istringstream|ifstream|istream|stringstream|fstream)\s*&?\s*(\w+))");
// An extraction from a named stream: "in >> value".
const std::regex kExtraction(R"((\w+)\s*>>\s*([\w:]+))");

// The words a line must hold for a conversion to stand in it: a cheap test
// that spares the expressions below nearly every line.
bool MayConvert(const std::string& code) {
  for (const char* piece : {"strto", "atof", "atoi", "atol", "scanf", "stod", "stof", "stoi",
                            "stol", "stoul", "from_chars", ">>"})
    if (code.find(piece) != std::string::npos) return true;
  return false;
}

// The code of a line: without its comment, and with the text in quotes
// emptied (it says nothing of what the code does).
std::string CodeOf(const std::string& line) {
  std::string code;
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (!quoted && c == '/' && k + 1 < line.size() && line[k + 1] == '/') break;
    if (quoted && c == '\\') {
      ++k;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted || c == '"') code.push_back(c);
  }
  return code;
}

// The source declares name as a string ("std::string name").
bool DeclaredAsText(const std::string& text, const std::string& name) {
  const std::string declaration = "std::string " + name;
  for (std::size_t at = text.find(declaration); at != std::string::npos;
       at = text.find(declaration, at + 1)) {
    const std::size_t after = at + declaration.size();
    if (after >= text.size() ||
        !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_'))
      return true;
  }
  return false;
}

bool Allowed(const std::string& file, const std::string& function) {
  for (const AllowedConversion& a : kAllowed)
    if (file == a.file && function == a.function) return true;
  return false;
}

// Every conversion of text into a number in src/ that no entry allows, as
// "file:line: function: the line"; used collects the entries that allowed one.
std::vector<std::string> UnallowedConversions(std::set<std::string>& used) {
  std::vector<std::string> found;
  const fs::path src = SourceRoot() / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    const std::string file = fs::relative(path, src).generic_string();
    const std::string text = ReadWholeFile(path.string());
    std::set<std::string> streams{"std::cin"};
    if (text.find(">>") != std::string::npos && text.find("stream") != std::string::npos)
      for (std::sregex_iterator m(text.begin(), text.end(), kStreamDeclaration), end; m != end; ++m)
        streams.insert((*m)[1]);
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      if (!MayConvert(line)) continue;
      const std::string code = CodeOf(line);
      if (!MayConvert(code)) continue;
      std::vector<std::string> roads;
      for (std::sregex_iterator m(code.begin(), code.end(), kConversion), end; m != end; ++m)
        roads.push_back((*m)[1]);
      for (std::sregex_iterator m(code.begin(), code.end(), kExtraction), end; m != end; ++m) {
        if (streams.count((*m)[1]) == 0) continue;
        // Into a string the word stays text; a number is what is looked for.
        const std::string target = (*m)[2];
        if (!DeclaredAsText(text, target)) roads.push_back(">>");
      }
      for (const std::string& road : roads) {
        if (Allowed(file, road)) {
          used.insert(file + " " + road);
          continue;
        }
        found.push_back("src/" + file + ":" + std::to_string(number) + ": " + road + ": " + line);
      }
    }
  }
  return found;
}

}  // namespace

TEST(NumberRoads, OnlyTheOnePlaceTurnsTheWordsOfAFileIntoNumbers) {
  std::set<std::string> used;
  for (const std::string& place : UnallowedConversions(used))
    ADD_FAILURE() << place
                  << "\n  (read a file's word through WholeDecimalWord or FloatWordProblem, "
                     "numerics/NumberLines.h; a typed entry or the program's own text goes "
                     "into the allowed list of tests/layering/NumberRoadsTest.cpp with its "
                     "reason)";
  // An entry that allows nothing any more is taken out, so that the list
  // says what the sources do.
  for (const AllowedConversion& a : kAllowed)
    EXPECT_EQ(used.count(std::string(a.file) + " " + a.function), 1u)
        << a.file << " no longer calls " << a.function << ": take its entry out";
}

// The search itself finds each road where a source would take one.
TEST(NumberRoads, TheSearchFindsEachKindOfConversion) {
  for (const char* code : {"double v = std::strtod(word.c_str(), &end);", "int n = atoi(s);",
                           "std::sscanf(line, \"%f\", &x);", "auto v = std::stod(text);",
                           "std::from_chars(a, b, v);", "float f = strtof(p, nullptr);"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(std::regex_search(std::string(code), kConversion));
  }
  for (const char* code : {"const double v = Strtod(x);", "printf(\"%d\", n);",
                           "std::snprintf(t, sizeof t, \"%g\", v);", "WholeDecimalWord(w, v)"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(std::regex_search(CodeOf(code), kConversion));
  }
}
