#pragma once
// The bundled example's c(s) analysis run by the program, as the tests of
// what ends a run use it: long enough to be caught while it runs.

#include <filesystem>
#include <regex>
#include <string>

#include "support/TestSupport.h"

// The bundled example's own parameter file, its folders moved into the
// scratch folder; lastScan scans, and the fit only when asked.
// A signal meant for the fit is sent once the fit has saved its first
// values. With all 40 scans of the example its c(s) fit goes on for many
// seconds after that in the sanitized build: with 12 it had ended within a
// second, and on a loaded machine, where the test notices the file late or
// loses the processor between two signals, the signal came after the fit.
inline constexpr int kLongFitScans = 40;

inline std::string BundledExampleParameters(const std::filesystem::path& work,
                                            const std::filesystem::path& results, int lastScan,
                                            bool fit) {
  // Beside the test data: a header's own name may be relative to the build.
  const std::filesystem::path examples =
      TestDataFolder().parent_path().parent_path() / "examples" / "velocity";
  const std::filesystem::path data = work / "example";
  if (!std::filesystem::exists(data)) std::filesystem::copy(examples, data);
  std::string text = ReadWholeFile((examples / "cs-analysis.txt").string());
  auto set = [&text](const std::string& key, const std::string& value) {
    text = std::regex_replace(text, std::regex("<" + key + ">[^<]*</" + key + ">"),
                              "<" + key + ">" + value + "</" + key + ">");
  };
  set("AllDoneFlagFile", (results / "alldone.txt").string());
  set("OutputResultsDirectory", results.string());
  set("DataDirectory", data.string());
  set("LastScan", std::to_string(lastScan));
  set("AutoFit", fit ? "TRUE" : "FALSE");
  return text;
}

// The example's fit of 12 scans on a grid of 30 points, for a run that a
// test holds once it has claimed its folder and then lets go to its end.
// The hold needs time between the claim and the first result, which the fit
// gives on any grid (in the sanitized build 3 s on this grid against the
// third of a second a hold waits for, 6 s on the example's 100 points); such
// a run is checked for the files it writes and where, which the grid does not
// change, and on the coarser grid it takes half the processor time to its end.
inline std::string HeldExampleParameters(const std::filesystem::path& work,
                                         const std::filesystem::path& results) {
  return std::regex_replace(BundledExampleParameters(work, results, 12, true),
                            std::regex("<Resolution>[^<]*</Resolution>"),
                            "<Resolution>30</Resolution>");
}
