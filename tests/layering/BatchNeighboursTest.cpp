// The files of one library (and of one test folder, and the fuzz targets'
// replay) are compiled in batches, and clang-tidy reads each library as one
// unit: what one file defines for itself alone is seen by the files after
// it. Two files that define one such name break only the batch that happens
// to put them together (or one of them silently takes its neighbour's), and
// a using-directive at namespace scope opens its namespace to every later
// file of the batch, where a name of the neighbour's own then becomes
// ambiguous. These checks read the sources, so every batch size and order is
// covered without building it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace batch_neighbours {

struct Token {
  std::string text;
  int line = 0;
};

struct Macro {
  std::string name;
  int line = 0;
};

// A file as tokens: comments dropped, every string or character literal one
// token "\"\"", preprocessor lines left out (the macros they define and
// undefine are followed apart).
struct Lexed {
  std::vector<Token> tokens;
  std::vector<Macro> macrosLeftDefined;
};

bool IsIdentifierStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsIdentifierPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

void ReadDirective(const std::string& text, std::map<std::string, int>& defined) {
  std::istringstream in(text);
  std::string hash, word, name;
  in >> hash;  // "#", possibly glued to the directive
  if (hash.size() > 1) {
    word = hash.substr(1);
  } else {
    in >> word;
  }
  in >> name;
  std::string identifier;
  for (char c : name) {
    if (!IsIdentifierPart(c)) break;
    identifier += c;
  }
  if (identifier.empty()) return;
  if (word == "define") defined.emplace(identifier, 0);
  if (word == "undef") defined.erase(identifier);
}

Lexed Lex(const std::string& s) {
  Lexed out;
  std::map<std::string, int> defined;  // name -> line
  int line = 1;
  bool lineStart = true;
  size_t i = 0;
  const size_t n = s.size();
  // A token takes some four characters of source: reserved once, the list
  // is not copied over and over as it grows (in this unoptimised build that
  // copying took most of the check's time).
  out.tokens.reserve(n / 4);
  auto skipQuoted = [&](char quote) {
    ++i;
    while (i < n && s[i] != quote) {
      if (s[i] == '\\') ++i;
      if (i < n && s[i] == '\n') ++line;
      ++i;
    }
    ++i;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) {
        if (s[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == '#' && lineStart) {
      const int first = line;
      std::string directive;
      while (i < n && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
          ++line;
          i += 2;
          continue;
        }
        if (s[i] == '/' && i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '*')) break;
        directive += s[i++];
      }
      const size_t before = defined.size();
      ReadDirective(directive, defined);
      if (defined.size() > before) {
        for (auto& [name, at] : defined) {
          if (at == 0) at = first;
        }
      }
      continue;
    }
    lineStart = false;
    if (IsIdentifierStart(c)) {
      const size_t start = i;
      while (i < n && IsIdentifierPart(s[i])) ++i;
      const std::string word = s.substr(start, i - start);
      const bool raw = !word.empty() && word.back() == 'R' && word.size() <= 3;
      if (i < n && s[i] == '"' && raw) {
        // R"delimiter( ... )delimiter"
        const size_t open = s.find('(', i);
        const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
        const size_t end = s.find(close, open);
        for (size_t k = i; k < end && k < n; ++k) {
          if (s[k] == '\n') ++line;
        }
        i = end == std::string::npos ? n : end + close.size();
        out.tokens.push_back({"\"\"", line});
        continue;
      }
      if (i < n && (s[i] == '"' || s[i] == '\'') &&
          (word == "L" || word == "u" || word == "U" || word == "u8")) {
        skipQuoted(s[i]);
        out.tokens.push_back({"\"\"", line});
        continue;
      }
      out.tokens.push_back({word, line});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])) != 0)) {
      const size_t start = i;
      while (i < n && (IsIdentifierPart(s[i]) || s[i] == '.' || s[i] == '\'' ||
                       ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E' ||
                                                         s[i - 1] == 'p' || s[i - 1] == 'P'))))
        ++i;
      out.tokens.push_back({s.substr(start, i - start), line});
      continue;
    }
    if (c == '"' || c == '\'') {
      const int at = line;
      skipQuoted(c);
      out.tokens.push_back({"\"\"", at});
      continue;
    }
    if (c == ':' && i + 1 < n && s[i + 1] == ':') {
      out.tokens.push_back({"::", line});
      i += 2;
      continue;
    }
    out.tokens.push_back({std::string(1, c), line});
    ++i;
  }
  for (const auto& [name, at] : defined) out.macrosLeftDefined.push_back({name, at});
  // Compiler attributes name nothing and would read as a function's name.
  std::vector<Token> kept;
  kept.reserve(out.tokens.size());
  for (size_t k = 0; k < out.tokens.size(); ++k) {
    if (out.tokens[k].text != "__attribute__") {
      kept.push_back(std::move(out.tokens[k]));
      continue;
    }
    int depth = 0;
    for (++k; k < out.tokens.size(); ++k) {
      if (out.tokens[k].text == "(") ++depth;
      if (out.tokens[k].text == ")" && --depth == 0) break;
    }
  }
  out.tokens = std::move(kept);
  return out;
}

// What a file defines at namespace scope for itself alone, and the
// using-directives it leaves open there.
struct Definition {
  std::string scope;  // the named namespaces around it, "a::b::"
  std::string name;
  std::string what;  // identical aliases and using-declarations may repeat
  int line = 0;
};

struct FileFindings {
  std::vector<Definition> fileLocal;
  std::vector<Definition> usingDirectives;
};

bool IsIdentifier(const std::string& t) {
  return !t.empty() && IsIdentifierStart(t[0]);
}

bool IsMacroName(const std::string& t) {
  bool letter = false;
  for (char c : t) {
    if (std::islower(static_cast<unsigned char>(c)) != 0) return false;
    if (std::isupper(static_cast<unsigned char>(c)) != 0) letter = true;
  }
  return letter;
}

size_t Find(const std::vector<Token>& decl, const std::string& text, size_t from = 0) {
  for (size_t k = from; k < decl.size(); ++k) {
    if (decl[k].text == text) return k;
  }
  return decl.size();
}

bool Has(const std::vector<Token>& decl, const std::string& text) {
  return Find(decl, text) < decl.size();
}

// Drops leading "template <...>" clauses and attributes.
std::vector<Token> WithoutPrefixes(const std::vector<Token>& decl) {
  size_t k = 0;
  while (k < decl.size()) {
    if (decl[k].text == "template" && k + 1 < decl.size() && decl[k + 1].text == "<") {
      int depth = 0;
      for (++k; k < decl.size(); ++k) {
        if (decl[k].text == "<") ++depth;
        if (decl[k].text == ">" && --depth == 0) break;
      }
      ++k;
    } else if (decl[k].text == "[" && k + 1 < decl.size() && decl[k + 1].text == "[") {
      while (k + 1 < decl.size() && !(decl[k].text == "]" && decl[k + 1].text == "]")) ++k;
      k += 2;
    } else {
      break;
    }
  }
  return {decl.begin() + static_cast<std::ptrdiff_t>(std::min(k, decl.size())), decl.end()};
}

std::string Joined(const std::vector<Token>& decl, size_t from, size_t to) {
  std::string text;
  for (size_t k = from; k < to && k < decl.size(); ++k) text += decl[k].text + " ";
  return text;
}

// Stands for a class's body that was passed over, up to its ';'.
constexpr const char* kClassBody = "class body";

class FileScanner {
 public:
  explicit FileScanner(const std::vector<Token>& tokens) : tokens_(tokens) {}

  FileFindings Scan() {
    size_t i = 0;
    while (i < tokens_.size()) ScanNamespaceBody(i, "", false);
    return findings_;
  }

 private:
  // Past the brace that opens at i, to the token after the one that closes it.
  size_t SkipBraces(size_t i) const {
    int depth = 0;
    for (; i < tokens_.size(); ++i) {
      if (tokens_[i].text == "{") ++depth;
      if (tokens_[i].text == "}" && --depth == 0) return i + 1;
    }
    return i;
  }

  void Note(const std::string& scope, bool fileLocal, const std::string& name,
            const std::string& what, int line) {
    if (!fileLocal || !IsIdentifier(name) || name == "operator") return;
    findings_.fileLocal.push_back({scope, name, what, line});
  }

  // A class, struct, union or enum defined here; empty for a specialisation
  // or a qualified name (defined elsewhere).
  static std::string ClassName(const std::vector<Token>& decl, size_t keyword) {
    size_t k = keyword + 1;
    if (k < decl.size() && (decl[k].text == "class" || decl[k].text == "struct")) ++k;
    while (k < decl.size() && (decl[k].text == "alignas" || decl[k].text == "[")) {
      const std::string open = decl[k].text == "alignas" ? "(" : "[";
      const std::string close = open == "(" ? ")" : "]";
      int depth = 0;
      for (; k < decl.size(); ++k) {
        if (decl[k].text == open) ++depth;
        if (decl[k].text == close && --depth == 0) break;
      }
      ++k;
    }
    if (k >= decl.size() || !IsIdentifier(decl[k].text)) return {};
    if (k + 1 < decl.size() && (decl[k + 1].text == "<" || decl[k + 1].text == "::")) return {};
    return decl[k].text;
  }

  static size_t ClassKeyword(const std::vector<Token>& decl) {
    for (size_t k = 0; k < decl.size(); ++k) {
      const std::string& t = decl[k].text;
      if (t == "(" || t == "=") return decl.size();
      if (t == "class" || t == "struct" || t == "union" || t == "enum") return k;
    }
    return decl.size();
  }

  // The scope's own (not qualified, not member) function defined by decl, or "".
  static std::string FunctionName(const std::vector<Token>& decl) {
    const size_t open = Find(decl, "(");
    if (open == 0 || open >= decl.size()) return {};
    const std::string& name = decl[open - 1].text;
    if (open >= 2 && decl[open - 2].text == "::") return {};
    if (Has(decl, "operator") || IsMacroName(name)) return {};
    return name;
  }

  // A variable's name is its file's alone in an unnamed namespace, when
  // static, or when const and not extern; a function's only in the first two.
  static bool LocalLinkage(const std::vector<Token>& decl, bool anonymous, bool function) {
    const size_t typeEnd = std::min(Find(decl, "="), Find(decl, "{}"));
    const std::vector<Token> type(decl.begin(),
                                  decl.begin() + static_cast<std::ptrdiff_t>(typeEnd));
    if (anonymous || Has(type, "static")) return true;
    if (function || Has(type, "extern")) return false;
    return Has(type, "const") || Has(type, "constexpr");
  }

  // A declaration that ends in ';' at namespace scope.
  void Declaration(const std::vector<Token>& raw, const std::string& scope, bool anonymous) {
    const std::vector<Token> decl = WithoutPrefixes(raw);
    if (decl.empty()) return;
    const std::string& head = decl[0].text;
    const int line = decl[0].line;
    if (head == kClassBody) return;
    if (head == "using") {
      if (decl.size() > 1 && decl[1].text == "namespace") {
        findings_.usingDirectives.push_back({scope, Joined(decl, 2, decl.size()), "", line});
      } else if (Has(decl, "=")) {
        // An alias names a type for the rest of the batch, wherever it stands.
        Note(scope, true, decl.size() > 1 ? decl[1].text : "", Joined(decl, 2, decl.size()), line);
      } else {
        Note(scope, true, decl.back().text, Joined(decl, 1, decl.size()), line);
      }
      return;
    }
    if (head == "namespace") {
      Note(scope, true, decl.size() > 1 ? decl[1].text : "", Joined(decl, 2, decl.size()), line);
      return;
    }
    if (head == "typedef") {
      Note(scope, true, decl.back().text, Joined(decl, 1, decl.size() - 1), line);
      return;
    }
    if (head == "static_assert" || head == "extern" || head == "friend" || head == "template" ||
        IsMacroName(head)) {
      return;
    }
    const size_t open = Find(decl, "(");
    const size_t equals = Find(decl, "=");
    if (open < equals) return;  // a function's declaration, or a macro's use
    if (!LocalLinkage(decl, anonymous, false)) return;
    // The declarators, split at the commas outside brackets.
    int depth = 0;
    bool inInitialiser = false;
    std::string last;
    for (size_t k = 0; k <= decl.size(); ++k) {
      const std::string t = k < decl.size() ? decl[k].text : ",";
      if (t == "(" || t == "[" || t == "{" || t == "<") ++depth;
      if (t == ")" || t == "]" || t == "}" || t == ">") --depth;
      if (depth > 0 && t != "[" && t != "<") continue;
      if (t == "=" || t == "[" || t == "{}") {
        if (!inInitialiser) Note(scope, true, last, "", line);
        inInitialiser = true;
        continue;
      }
      if (t == "," && depth <= 0) {
        if (!inInitialiser) Note(scope, true, last, "", line);
        inInitialiser = false;
        depth = 0;
        continue;
      }
      if (!inInitialiser && IsIdentifier(t)) last = t;
    }
  }

  void ScanNamespaceBody(size_t& i, const std::string& scope, bool anonymous) {
    std::vector<Token> decl;
    while (i < tokens_.size()) {
      const Token& t = tokens_[i];
      if (t.text == "}") {
        ++i;
        return;
      }
      if (t.text == ";") {
        Declaration(decl, scope, anonymous);
        decl.clear();
        ++i;
        continue;
      }
      if (t.text != "{") {
        decl.push_back(t);
        ++i;
        continue;
      }
      // An opening brace at namespace scope: of a namespace, a class, a
      // function's body, or a value (after '=', inside parentheses, or a
      // constructor's member initialiser).
      const std::vector<Token> head = WithoutPrefixes(decl);
      const bool initialiser = !Has(head, "operator") && Find(head, "=") < Find(head, "(");
      int openParentheses = 0;
      bool memberInitList = false;
      for (size_t k = 0; k < head.size(); ++k) {
        if (head[k].text == "(") ++openParentheses;
        if (head[k].text == ")") --openParentheses;
        if (head[k].text == ")" && k + 1 < head.size() && head[k + 1].text == ":")
          memberInitList = true;
      }
      const size_t nsAt = !head.empty() && head[0].text == "inline" && head.size() > 1 ? 1 : 0;
      if (!head.empty() && head[nsAt].text == "namespace") {
        std::string name = Joined(head, nsAt + 1, head.size());
        std::string inner;
        for (char c : name) {
          if (c != ' ') inner += c;
        }
        ++i;
        ScanNamespaceBody(i,
                          inner.empty() ? scope : scope + inner + "::", anonymous || inner.empty());
        decl.clear();
        continue;
      }
      if (!head.empty() && head[0].text == "extern" && head.size() == 2) {
        ++i;  // extern "C" { ... }
        ScanNamespaceBody(i, scope, anonymous);
        decl.clear();
        continue;
      }
      const size_t keyword = ClassKeyword(head);
      if (!initialiser && !memberInitList && keyword < head.size()) {
        Note(scope, true, ClassName(head, keyword), "", head[keyword].line);
        i = SkipBraces(i);
        decl = {{kClassBody, t.line}};  // declarators after the body are rare
        continue;
      }
      const bool body = Has(head, "(") && !initialiser && openParentheses == 0 &&
                        (!memberInitList || decl.back().text == ")" || decl.back().text == "{}");
      if (body) {
        const std::string name = FunctionName(head);
        if (!name.empty()) Note(scope, LocalLinkage(head, anonymous, true), name, "", t.line);
        i = SkipBraces(i);
        decl.clear();
        continue;
      }
      // A value in braces: part of the declaration that ends at ';'.
      i = SkipBraces(i);
      decl.push_back({"{}", t.line});
    }
  }

  const std::vector<Token>& tokens_;
  FileFindings findings_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sources that one target compiles in batches, by target: each folder of
// src/ is a library (platform/qt one of its own; app with all its
// subfolders), each folder of tests/ a test executable, fuzz/ the replay of
// every fuzz target.
std::map<std::string, std::vector<fs::path>> BatchedSources() {
  const fs::path root = SourceRoot();
  std::map<std::string, std::vector<fs::path>> targets;
  for (const std::string top : {"src", "tests", "fuzz"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || path.extension() != ".cpp") continue;
      std::string folder = fs::relative(path.parent_path(), root).generic_string();
      if (folder.rfind("src/app", 0) == 0) {
        if (path.filename() == "main.cpp" && folder == "src/app") continue;
        folder = "src/app";
      }
      targets[folder].push_back(path);
    }
  }
  for (auto& [folder, files] : targets) std::sort(files.begin(), files.end());
  return targets;
}

// Each source is read once for both checks.
struct ScannedSource {
  std::vector<Macro> macrosLeftDefined;
  FileFindings found;
};

const ScannedSource& Scanned(const fs::path& path) {
  static std::map<fs::path, ScannedSource> read;
  auto at = read.find(path);
  if (at == read.end()) {
    const Lexed lexed = Lex(ReadFile(path));
    at =
        read.emplace(path, ScannedSource{lexed.macrosLeftDefined, FileScanner(lexed.tokens).Scan()})
            .first;
  }
  return at->second;
}

std::string Relative(const fs::path& path) {
  return fs::relative(path, SourceRoot()).generic_string();
}

// The lexer and scanner themselves, on a small source with every form the
// checks must read (and a few they must not take for a definition).
TEST(BatchNeighbours, ScannerReadsTheFormsOfAFile) {
  const std::string source = R"cpp(
#include <vector>
#define KEPT_MACRO 1
#define DROPPED_MACRO 2
#undef DROPPED_MACRO
    namespace fs = std::filesystem;
    using namespace shared_helpers;
    namespace own {
    void Exported(const int&);
    constexpr double kMeniscus = 5.8, kBottom = 7.2;
    namespace {
    struct Row {
      int a = 1;
      void F() { int inner = 2; }
    };
    const std::vector<Row> kRows = {{1}, {2}};
    auto kLambda = [] { return 1; }();
    int Helper(int x = 3) {
      return x;
    }
    using Alias = std::vector<int>;
    using engine::kTop;
    class FixtureTest : public ::testing::Test {};
    bool operator==(const Row& a, const Row& b) {
      return a.a == b.a;
    }
    template <typename T = int>
    T Zero() {
      return T{};
    }
    void Take(Row r = {}) {}
    constexpr int kAfter = 1;
    }  // namespace
    void Exported(const int&) {}
    Holder::Holder() : a_(1), b_{2} {
      int notAName = 0;
    }
    static int counter;
    std::string text = "{ not a brace";
    }  // namespace own
    TEST_F(FixtureTest, Runs) {
      using namespace inside_a_function;
    }
    template <typename T>
    struct Trait<T*> {};
  )cpp";
  const Lexed lexed = Lex(source);
  ASSERT_EQ(lexed.macrosLeftDefined.size(), 1U);
  EXPECT_EQ(lexed.macrosLeftDefined[0].name, "KEPT_MACRO");
  EXPECT_EQ(lexed.macrosLeftDefined[0].line, 3);
  const FileFindings found = FileScanner(lexed.tokens).Scan();
  std::set<std::string> names;
  for (const auto& d : found.fileLocal) names.insert(d.scope + d.name);
  EXPECT_EQ(names, (std::set<std::string>{"fs", "own::kMeniscus", "own::kBottom", "own::Row",
                                          "own::kRows", "own::kLambda", "own::Helper", "own::Alias",
                                          "own::kTop", "own::FixtureTest", "own::Zero", "own::Take",
                                          "own::kAfter", "own::counter"}));
  ASSERT_EQ(found.usingDirectives.size(), 1U);
  EXPECT_EQ(found.usingDirectives[0].line, 7);
}

// A using-directive at namespace scope, in a source file or a header, of any
// namespace but the standard library's.
TEST(BatchNeighbours, NoUsingDirectiveOfOurNamespacesAtNamespaceScope) {
  const fs::path root = SourceRoot();
  for (const std::string top : {"src", "tests", "fuzz"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
        continue;
      // Only the sources are read whole for the other check; a header is
      // read whole only when it could hold a directive.
      if (path.extension() == ".h" && ReadFile(path).find("using namespace") == std::string::npos)
        continue;
      for (const auto& d : Scanned(path).found.usingDirectives) {
        const std::string name = d.name.rfind(":: ", 0) == 0 ? d.name.substr(3) : d.name;
        if (name.rfind("std ", 0) == 0) continue;
        ADD_FAILURE() << Relative(path) << ":" << d.line << ": using namespace " << d.name
                      << "opens it to every later file of the batch; qualify the names or "
                         "take them one by one with using-declarations";
      }
    }
  }
}

// A name that a file defines for itself (in an unnamed namespace, static, a
// namespace-scope constant, a class or alias of a source file, a macro left
// defined) may stand in one file of a library or test folder only.
TEST(BatchNeighbours, NoFileLocalNameTwiceInOneFolder) {
  for (const auto& [folder, files] : BatchedSources()) {
    // scope + name -> where, and what it stands for
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> seen;
    for (const fs::path& path : files) {
      const ScannedSource& source = Scanned(path);
      std::set<std::string> once;  // overloads and declarations within one file
      for (const auto& d : source.found.fileLocal) {
        if (!once.insert(d.scope + d.name).second) continue;
        seen[d.scope + d.name].push_back({Relative(path) + ":" + std::to_string(d.line), d.what});
      }
      for (const auto& m : source.macrosLeftDefined) {
        seen["#define " + m.name].push_back({Relative(path) + ":" + std::to_string(m.line), ""});
      }
    }
    for (const auto& [name, places] : seen) {
      if (places.size() < 2) continue;
      bool sameAlias = !places[0].second.empty();
      for (const auto& p : places) sameAlias = sameAlias && p.second == places[0].second;
      if (sameAlias) continue;  // one alias or using-declaration repeated is no clash
      std::string where;
      for (const auto& p : places) where += "\n  " + p.first;
      ADD_FAILURE() << folder << ": " << name << " is defined by " << places.size()
                    << " files, which may meet in one batch:" << where;
    }
  }
}

}  // namespace batch_neighbours
