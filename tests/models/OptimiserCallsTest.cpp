// Every search of the program's optimisers, one row each: a search that
// ends a fit has its end judged (what the data leave open of its floated
// values, by FloatedValuesLeftOpen, and whether it converged); a search
// that is no fit has an outcome of its own; the optimisers' own inner
// calls are theirs. The rows are held against the source, so that a new
// search appears here and is judged, or says why not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace optimiser_calls {

// The entry points of every search over the values of a model: the simplex
// (its whole run, and its step, of which a search may make its own run),
// annealing (its schedule, its own simplex), Levenberg-Marquardt (its whole
// search and its step), and the buoyant-mass fit's line search. A linear
// solve (non-negative least squares, the regularised distributions, the
// maximum-entropy regularisation's own damped Newton iteration) and a root
// finder end where their problem is solved: they are part of one
// evaluation, with no end of a fit to judge.
const char* const kOptimisers[] = {
    "NelderMead",    "NelderMeadTrial",   "AnnealMinimize", "RunAnnealSchedule",
    "AnnealSimplex", "MarquardtMinimize", "mlmin",          "LineMinimum"};

enum Road {
  // It ends a fit (alone, or followed by another search whose end then
  // ends it): judge names the function (of any file) that judges the end
  // by FloatedValuesLeftOpen, which the search's file calls; verdict what
  // says there whether the end is a minimum.
  FitEnd,
  // It ends a fit whose objective has no curvature to judge its values by:
  // verdict names what says whether the end is a minimum, and the comment
  // of its row why nothing more is judged.
  Unjudged,
  // A search that is no fit (a planner, a refit of an error projection or
  // rmsd map, the scratch tracking): judge names what gives it an outcome
  // of its own, so that the last fit's note stays as that fit left it. Its
  // values are no result the data are asked to determine.
  NoFit,
  // A call of an optimiser inside another (its own iterations).
  Within,
};

struct Row {
  const char* file;
  const char* optimiser;
  Road road;
  const char* judge;    // FitEnd: the judging function; NoFit: the outcome's guard
  const char* verdict;  // FitEnd: what says "converged" or why not
  // FitEnd, where the search's file holds only pieces of a fit's end that
  // the fit's roads call (it includes none of them): the fit's file, which
  // includes the search's header, calls the judge and holds the simplex's
  // budget box back. Otherwise the search's own file does.
  const char* fitFile = nullptr;
};

// clang-format off
const Row kRows[] = {
    // The discrete fits: the simplex cycles (their end always handed to
    // Levenberg-Marquardt, whose search says), annealing (alone, judged as
    // every schedule's end, or before the simplex or Levenberg-Marquardt),
    // Levenberg-Marquardt; every end passes EndDiscreteFit.
    {"src/models/FitDriver.cpp", "NelderMead", FitEnd, "UndeterminedAtEnd", "HandEndOverToMarquardt"},
    {"src/models/FitDriver.cpp", "NelderMead", FitEnd, "UndeterminedAtEnd", "HandEndOverToMarquardt"},
    {"src/models/FitDriver.cpp", "AnnealMinimize", FitEnd, "UndeterminedAtEnd", "JudgeScheduleEnd"},
    {"src/models/FitDriver.cpp", "MarquardtMinimize", FitEnd, "UndeterminedAtEnd", "SearchConverged"},
    // An end the judge hands over to Levenberg-Marquardt: its end and its
    // verdict become the fit's, and pass EndDiscreteFit as every end.
    {"src/models/FitDriver.cpp", "MarquardtMinimize", FitEnd, "UndeterminedAtEnd", "SearchConverged"},
    // The starts of the cumulant analysis (the simplex's steps, each run
    // left where it enters a valley another start searched): the fit's own
    // search goes on from the lowest minimum they reach, and its end is
    // judged; they say where another minimum lies within the noise of that
    // end. Its reflection, expansion and contraction.
    {"src/models/CumulantStart.cpp", "NelderMeadTrial", FitEnd, "UndeterminedAtEnd", "OtherCumulantMinimumWithinNoise", "src/models/FitDriver.cpp"},
    {"src/models/CumulantStart.cpp", "NelderMeadTrial", FitEnd, "UndeterminedAtEnd", "OtherCumulantMinimumWithinNoise", "src/models/FitDriver.cpp"},
    {"src/models/CumulantStart.cpp", "NelderMeadTrial", FitEnd, "UndeterminedAtEnd", "OtherCumulantMinimumWithinNoise", "src/models/FitDriver.cpp"},
    // The distribution fits, by each optimiser.
    {"src/distributions/ContiFit.cpp", "NelderMead", FitEnd, "ContiValuesLeftOpen", "JudgeContiSearchEnd"},
    {"src/distributions/ContiSearchEnd.cpp", "NelderMead", FitEnd, "ContiValuesLeftOpen", "JudgeContiSearchEnd", "src/distributions/ContiFit.cpp"},
    {"src/distributions/ContiFit.cpp", "RunAnnealSchedule", FitEnd, "ContiValuesLeftOpen", "JudgeContiSearchEnd"},
    {"src/distributions/ContiFit.cpp", "MarquardtMinimize", FitEnd, "ContiValuesLeftOpen", "SearchConverged"},
    // The hand-over of a simplex or annealing end (HandContiEndOverToMarquardt).
    {"src/distributions/ContiSearchEnd.cpp", "MarquardtMinimize", FitEnd, "ContiValuesLeftOpen", "MarquardtSearchEnd", "src/distributions/ContiFit.cpp"},
    // The simplex from a Levenberg-Marquardt end whose quotients disagreed
    // (SimplexFromUnreliableMarquardtEnd): an end it moves to is judged as
    // every simplex end.
    {"src/distributions/ContiSearchEnd.cpp", "NelderMead", FitEnd, "ContiValuesLeftOpen", "JudgeContiSearchEnd", "src/distributions/ContiFit.cpp"},
    // The buoyant mass of equilibrium scans: the simplex, then the line
    // search that confirms its end or moves on to the minimum.
    {"src/equilibrium/EqBuoyantFit.cpp", "NelderMead", FitEnd, "EqBuoyantValuesLeftOpen", "LineMinimum"},
    {"src/equilibrium/EqBuoyantFit.cpp", "LineMinimum", FitEnd, "EqBuoyantValuesLeftOpen", "StillFalling"},
    // The lines of the boundary fractions of the ls-g*(s) extrapolation:
    // the model is a staircase, a step per fraction, and chi-square changes
    // in steps as a boundary passes a radius of the grid, so a curvature
    // taken from its difference quotients tells nothing of what the data
    // fix. On noise-free data of one species (8 scans, 10 fractions) it
    // called the s of fraction 10 not determined (standard error 7.56
    // against 4.06), where halving or doubling that s, its slope following,
    // raises chi-square by 134 and 600 noise variances, and the slopes of
    // five fractions likewise. Its end is told by its restarts.
    {"src/tools/LsgExtrapolation.cpp", "NelderMead", Unjudged, "", "stillGaining"},
    // Searches that are no fit.
    {"src/equilibrium/SpeedCourseOptimizer.cpp", "NelderMead", NoFit, "SearchOutsideAFit", ""},
    {"src/equilibrium/SpeedCourseOptimizer.cpp", "NelderMead", NoFit, "SearchOutsideAFit", ""},
    {"src/equilibrium/SpeedCourseOptimizer.cpp", "RunAnnealSchedule", NoFit, "SearchOutsideAFit", ""},
    {"src/models/ErrorProjections.cpp", "NelderMead", NoFit, "RefitSearchStart", ""},
    {"src/models/ErrorProjections.cpp", "NelderMead", NoFit, "RefitSearchStart", ""},
    {"src/app/scantools/ScratchTracking.cpp", "NelderMead", NoFit, "SearchOutsideAFit", ""},
    // The optimisers' own iterations: the simplex's reflection, expansion
    // and contraction.
    {"src/models/NelderMead.cpp", "NelderMeadTrial", Within, "", ""},
    {"src/models/NelderMead.cpp", "NelderMeadTrial", Within, "", ""},
    {"src/models/NelderMead.cpp", "NelderMeadTrial", Within, "", ""},
    {"src/models/SimulatedAnnealing.cpp", "AnnealSimplex", Within, "", ""},
    {"src/models/SimulatedAnnealing.cpp", "RunAnnealSchedule", Within, "", ""},
    {"src/models/LevenbergMarquardt.cpp", "mlmin", Within, "", ""},
    {"src/models/LevenbergMarquardt.cpp", "mlmin", Within, "", ""},
    {"src/models/LevenbergMarquardt.cpp", "mlmin", Within, "", ""},
    {"src/models/LevenbergMarquardt.cpp", "mlmin", Within, "", ""},
    {"src/models/LevenbergMarquardt.cpp", "mlmin", Within, "", ""},
};
// clang-format on

bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Where name stands as a whole word followed by '(' (after blanks): the
// position of the '(' for each.
std::vector<std::size_t> Parentheses(const std::string& text, const std::string& name) {
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(name); at != std::string::npos;
       at = text.find(name, at + name.size())) {
    if (at > 0 && NameChar(text[at - 1])) continue;
    std::size_t open = at + name.size();
    if (open < text.size() && NameChar(text[open])) continue;
    while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open])) != 0) ++open;
    if (open < text.size() && text[open] == '(') found.push_back(open);
  }
  return found;
}

// The position after the bracket that closes the one at open.
std::size_t AfterClosing(const std::string& text, std::size_t open, char opening, char closing) {
  int depth = 0;
  for (std::size_t j = open; j < text.size(); ++j) {
    const char c = text[j];
    if (c == '"' || c == '\'') {
      std::size_t k = j + 1;
      while (k < text.size() && text[k] != c) k += text[k] == '\\' ? 2 : 1;
      j = k;
    } else if (c == opening) {
      ++depth;
    } else if (c == closing && --depth == 0) {
      return j + 1;
    }
  }
  return text.size();
}

// The body of the function name defined in text (its parameter list
// followed by '{', after a const or blanks); empty where it is not.
std::optional<std::string> BodyOf(const std::string& text, const std::string& name) {
  for (const std::size_t open : Parentheses(text, name)) {
    std::size_t j = AfterClosing(text, open, '(', ')');
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])) != 0) ++j;
    if (text.compare(j, 5, "const") == 0) j += 5;
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])) != 0) ++j;
    if (j < text.size() && text[j] == '{')
      return text.substr(j, AfterClosing(text, j, '{', '}') - j);
  }
  return std::nullopt;
}

struct Call {
  std::string file, optimiser;
};

// The calls of the optimisers in a file, in their order; a declaration or
// a definition (a type before the name) is none.
std::vector<Call> OptimiserCallsIn(const std::string& file, const std::string& text) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const char* name : kOptimisers)
    for (const std::size_t open : Parentheses(text, name)) {
      const std::size_t at = text.rfind(name, open);
      const std::size_t before = text.find_last_not_of(" \t\n", at == 0 ? 0 : at - 1);
      // A definition or declaration: a return type's name, or a qualified
      // one, stands before it.
      if (before != std::string::npos && (NameChar(text[before]) || text[before] == ':')) {
        std::size_t word = before;
        while (word > 0 && NameChar(text[word - 1])) --word;
        const std::string previous = text.substr(word, before + 1 - word);
        if (previous != "return" && previous != "else") continue;
      }
      found.emplace_back(open, name);
    }
  std::sort(found.begin(), found.end());
  std::vector<Call> calls;
  for (const auto& [open, name] : found) calls.push_back({file, name});
  return calls;
}

// Every source file of src, read once, by its path from the source root;
// a file's text without comments is made when first asked for.
class Sources {
 public:
  Sources() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceRoot() / "src")) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
        files_.push_back({entry.path().lexically_relative(SourceRoot()).generic_string(),
                          ReadWholeFile(entry.path().string()), std::nullopt});
    }
    std::sort(files_.begin(), files_.end(),
              [](const File& a, const File& b) { return a.path < b.path; });
  }
  // The files whose text holds word anywhere (comments too).
  std::vector<std::string> Naming(const std::string& word) const {
    std::vector<std::string> naming;
    for (const File& f : files_)
      if (f.raw.find(word) != std::string::npos) naming.push_back(f.path);
    return naming;
  }
  const std::string& Code(const std::string& path) {
    for (File& f : files_)
      if (f.path == path) {
        if (!f.code) f.code = SourceWithoutComments(f.raw);
        return *f.code;
      }
    static const std::string none;
    return none;
  }

 private:
  struct File {
    std::string path, raw;
    std::optional<std::string> code;
  };
  std::vector<File> files_;
};

std::vector<Call> EveryOptimiserCall(Sources& sources) {
  std::vector<std::string> files;
  for (const char* name : kOptimisers) {
    const std::vector<std::string> naming = sources.Naming(name);
    files.insert(files.end(), naming.begin(), naming.end());
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::vector<Call> calls;
  for (const std::string& file : files) {
    const std::vector<Call> more = OptimiserCallsIn(file, sources.Code(file));
    calls.insert(calls.end(), more.begin(), more.end());
  }
  return calls;
}

TEST(OptimiserCalls, EverySearchIsARowAndEveryFitsEndIsJudged) {
  Sources sources;
  std::vector<bool> used(std::size(kRows), false);
  const std::vector<Call> calls = EveryOptimiserCall(sources);
  ASSERT_GT(calls.size(), 10u);
  for (const Call& c : calls) {
    std::optional<std::size_t> row;
    for (std::size_t r = 0; r < std::size(kRows) && !row; ++r)
      if (!used[r] && c.file == kRows[r].file && c.optimiser == kRows[r].optimiser) row = r;
    if (!row) {
      ADD_FAILURE() << "a search without a row (does its end pass FloatedValuesLeftOpen?): {\""
                    << c.file << "\", \"" << c.optimiser << "\", ...},";
      continue;
    }
    used[*row] = true;
  }
  for (std::size_t r = 0; r < std::size(kRows); ++r)
    EXPECT_TRUE(used[r]) << "no such search any more: " << kRows[r].file << " "
                         << kRows[r].optimiser;
  // The files that judge a fit's end.
  const std::vector<std::string> judges = sources.Naming("FloatedValuesLeftOpen");
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.optimiser);
    const std::string& text = sources.Code(row.file);
    switch (row.road) {
      case FitEnd: {
        // The judge, defined wherever in src, judges by
        // FloatedValuesLeftOpen and is called from the fit's file; the
        // verdict is given in the search's.
        std::optional<std::string> body;
        for (const std::string& file : judges)
          if (!body) body = BodyOf(sources.Code(file), row.judge);
        ASSERT_TRUE(body.has_value()) << "no judge " << row.judge;
        EXPECT_FALSE(Parentheses(*body, "FloatedValuesLeftOpen").empty()) << row.judge;
        const std::string fitFile = row.fitFile ? row.fitFile : row.file;
        const std::string& fit = sources.Code(fitFile);
        if (row.fitFile) {
          std::string header = std::string(row.file).substr(4);
          header.replace(header.size() - 4, 4, ".h");
          EXPECT_NE(fit.find("#include \"" + header + "\""), std::string::npos)
              << fitFile << " does not include " << header;
        }
        const std::size_t defined = BodyOf(fit, row.judge) ? 1 : 0;
        EXPECT_GT(Parentheses(fit, row.judge).size(), defined)
            << row.judge << " is not called from " << fitFile;
        EXPECT_NE(text.find(row.verdict), std::string::npos) << row.verdict;
        // A simplex run that uses up its evaluations there says so in the
        // fit's note, which the judge's ruling on the end the fit reaches
        // governs, not in a box that ruling may contradict.
        if (std::string(row.optimiser) == "NelderMead") {
          EXPECT_NE(fit.find("const SimplexRunsOfAJudgedFit "), std::string::npos)
              << "the simplex's budget box is not held back in " << fitFile;
        }
        break;
      }
      case Unjudged:
        EXPECT_TRUE(Parentheses(text, "FloatedValuesLeftOpen").empty())
            << "judged after all: a FitEnd row";
        EXPECT_NE(text.find(row.verdict), std::string::npos) << row.verdict;
        break;
      case NoFit:
        EXPECT_NE(text.find(row.judge), std::string::npos) << row.judge;
        break;
      case Within:
        break;
    }
  }
}

}  // namespace optimiser_calls
