#pragma once
// Runs the program itself on the three fixture scans (scans 11, 12 and 14
// of a velocity run, 5.95 to 7.12 cm), headless and with settings folders of
// its own, as automation calls it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "batch/BatchReportXml.h"
#include "support/TestSupport.h"

// The three fixture scans (scans 11, 12 and 14 of a velocity run) copied
// into data.
inline void CopyThreeFixtureScans(const std::filesystem::path& data) {
  std::filesystem::create_directories(data);
  for (const char* name : {"00011.RA1", "00012.RA1", "00014.RA1"})
    std::filesystem::copy_file(TestDataFolder() / "runs" / "velocity3" / name, data / name);
}

// The keys of a run of the three fixture scans in data into results; the
// model and what runs come from extra.
inline std::string ThreeScanParameters(const std::filesystem::path& data,
                                       const std::filesystem::path& results,
                                       const std::string& extra) {
  const std::string folder = data.string() + "/";
  return Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
         Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", data.string()) +
         Tag("PassThrough", "job") + Tag("nIndividualScanFilePaths", "3") +
         Tag("ScanFilePath1", folder + "00011.RA1") + Tag("ScanFilePath2", folder + "00012.RA1") +
         Tag("ScanFilePath3", folder + "00014.RA1") + Tag("Resolution", "20") +
         Tag("TINoiseFitted", "FALSE") + Tag("NumberComputationThreads", "1") +
         Tag("AutoExit", "TRUE") + extra;
}

#ifdef TALUVO_PROGRAM

// A scratch folder with the three fixture scans in data and a results
// folder named for a run to make.
class ThreeScanFolders : public testing::Test {
 protected:
  void SetUp() override {
    data = work.path() / "data";
    results = work.path() / "results";
    CopyThreeFixtureScans(data);
  }

  ScratchFolder work;
  std::filesystem::path data, results;
};

class ThreeScanProgramRun : public ThreeScanFolders {
 protected:
  // The three fixture scans into results; the model and what runs come
  // from extra.
  std::string Parameters(const std::string& extra) const {
    return ThreeScanParameters(data, results, extra);
  }

  // Runs the program headless with the given arguments (a parameter file
  // is written first when given); its exit code, standard output and error.
  int Program(const std::string& arguments) {
    const std::string line =
        "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + work.File("config") +
        " XDG_RUNTIME_DIR=" + work.File("runtime") + " XDG_CACHE_HOME=" + work.File("cache") + " " +
        TALUVO_PROGRAM + " " + arguments + " >" + work.File("out.txt") + " 2>" +
        work.File("errors.txt");
    const int status = std::system(line.c_str());
    output = ReadWholeFile(work.File("out.txt"));
    errors = ReadWholeFile(work.File("errors.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Run(const std::string& parameters) {
    return Program("handshake " + work.Write("batch.txt", parameters));
  }
  std::string Report() const { return ReadWholeFile((results / "ResultParameters.xml").string()); }

  std::string output, errors;
};

#endif
