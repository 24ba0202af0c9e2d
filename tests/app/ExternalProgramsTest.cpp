// The external plotting programs and PELKO as they are started (the command
// lines they get, menu items of missing programs gone), and the printout of
// the window written to a PDF file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/ProgramStartLinks.h"
#include "app/external/ExternalPrograms.h"
#include "state/ProgramPaths.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/window/MainWindow.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "display/MainPlots.h"
#include "state/PaintState.h"
#include "state/ModelParameters.h"
#include "models/FitOutcomeChecks.h"
#include "numerics/CCurve.h"
#include "platform/qt/PagePrinting.h"
#include "plot/CWINPlot.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class ExternalPrograms : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    savedPaths = ProgramPaths;
    SetInstallationFolder(install.path().string());
    fs::create_directories(ProgramPaths.TempFolder);
    WireAsTheProgramStartDoes(window);
    FreeDataSet();
    ModelParameters = ModelParametersRecord{};
    AllocScanSlots(2);
    auto& d = ScanDataSet;
    // Velocity scans, whatever kind of data an earlier test loaded (a load
    // of correlation functions leaves its mode on until the next load).
    DlsDataMode = false;
    d.EquilibriumDataMode = false;
    d.NFILES = 2;
    for (int i = 1; i <= 2; ++i) {
      d.ScanPointCount[i] = 3;
      for (auto* a : {&d.ScanRadius[i], &d.ScanSignal[i], &d.ScanModel[i]}) a->Resize(1, 3);
      for (int k = 1; k <= 3; ++k) {
        d.ScanRadius[i][k] = 6.0f + 0.5f * k;
        d.ScanSignal[i][k] = static_cast<float>(i * k);
      }
      d.ScanFirstFitIndex[i] = 1;
      d.ScanLastFitIndex[i] = 3;
      d.ScanHeaders[i].Time = 1000.0 * i;
      d.ScanTimeOrder[i] = i;
    }
    d.FitLeftLim = 6.5f;
    d.FitRightLim = 7.5f;
    ModelParameters.Meniscus = 6.2f;
    ModelParameters.Bottom = 7.2f;
    curve = std::make_unique<CCurve>(d.ScanRadius[1].data(), d.ScanSignal[1].data(), 3, 1, 1);
    auto& plot = display::MainPlots.DataPlot;
    plot = std::make_unique<CWINPlot>();
    plot->Place(50, 75, 475, 975);
    plot->AddCurve(curve.get());
    plot->SetRanges(6.0f, 8.0f, 0.0f, 10.0f);
  }
  void TearDown() override {
    display::MainPlots.DataPlot.reset();
    curve.reset();
    FreeDataSet();
    ProgramPaths = savedPaths;
    HeadlessTest::TearDown();
  }
  void Install(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
  }
  std::string Log() {
    std::string all;
    for (const std::string& line : backend().Log()) all += line + "\n";
    return all;
  }

  ScratchFolder install;
  ProgramPathsRecord savedPaths;
  MainWindow window{"Sedimentation Analysis"};
  std::unique_ptr<CCurve> curve;
};

TEST_F(ExternalPrograms, MissingPlottingProgramsLoseTheirMenuItems) {
  Install(PlotProgramPath(878));
  for (int id = 878; id <= 883; ++id) ASSERT_TRUE(window.Menu().Contains(id)) << id;
  FindPlotPrograms(window);
  EXPECT_TRUE(window.Menu().Contains(878));
  for (int id = 879; id <= 883; ++id) EXPECT_FALSE(window.Menu().Contains(id)) << id;
}

TEST_F(ExternalPrograms, DataPlotterCommandLine) {
  Install(PlotProgramPath(878));
  FindPlotPrograms(window);
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // within the fitting limits
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // meniscus to bottom
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // current y limits
  platform::FormState scans;
  scans.texts[101] = "50";  // clipped to the two scans
  backend().ScriptForm(scans);
  CmPlotDataIn3dGraph(window);
  const std::string expected = "start program " + PlotProgramPath(878) + " 4113 " +
                               ProgramPaths.TempFolder +
                               " 2 1 6.500000e+00 7.500000e+00 0.000000e+00 1.000000e+01 "
                               "6.200000e+00 7.200000e+00 2.000000e+00";
  EXPECT_EQ(LogLinesWith(expected).size(), 1u) << Log();
  EXPECT_TRUE(fs::exists(ProgramPaths.TempFolder + "2.dat"));
  EXPECT_TRUE(fs::exists(ProgramPaths.TempFolder + "times.dat"));
}

TEST_F(ExternalPrograms, PelkoIsLookedForAtEachStart) {
  StampResultOfModelInForce();  // the data, fit and residuals of a completed Run
  CmPelkoDataFitResidualsPlot(window);
  EXPECT_EQ(LogLinesWith("Can't seem to find PELKO script at " + PelkoPath()).size(), 1u);
  Install(PelkoPath());
  CmPelkoDataFitResidualsPlot(window);
  EXPECT_EQ(LogLinesWith("start program " + PelkoPath() + " --svdfr " + ProgramPaths.TempFolder +
                         "svdfrdata.dat")
                .size(),
            1u)
      << Log();
}

TEST_F(ExternalPrograms, PrintoutIsOnePdfPage) {
  const std::string pdf = install.File("printout.pdf");
  bool flagWhilePainting = false;
  backend().SetPagePrinter([&](platform::PrintRequest& page) {
    auto paint = page.paint;
    page.paint = [&](platform::Canvas& c) {
      paint(c);
      flagWhilePainting = flagWhilePainting || PaintState.PrintingFlag;
    };
    return platform::qt::WritePagePdf(page, pdf);
  });
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // without the fit information
  CmPrint(window);
  EXPECT_FALSE(PaintState.PrintingFlag);
  const std::string text = ReadWholeFile(pdf);
  ASSERT_EQ(text.rfind("%PDF", 0), 0u);
  EXPECT_NE(text.find("/Count 1"), std::string::npos);
  EXPECT_EQ(LogLinesWith("print Taluvo Printout").size(), 1u);
}

// Printed with no printer, the page goes to a PDF file under a name that
// may hold what another account planted: a link is neither written through
// nor replaced, a FIFO is refused at once instead of waited on, and
// nothing is left beside them (a link's file became the PDF; a FIFO held
// the window for ever).
TEST_F(ExternalPrograms, APrintoutNameThatIsNoPlainFileIsNeitherWrittenThroughNorWaitedOn) {
  const ScratchFolder folder;
  const std::string outside = folder.Write("outside.txt", "precious");
  const std::string pdf = folder.File("printout.pdf");
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to a file");
    fs::remove(pdf);
    if (fifo)
      ASSERT_EQ(::mkfifo(pdf.c_str(), 0644), 0);
    else
      fs::create_symlink(outside, pdf);
    std::string why;
    bool written = true;
    backend().SetPagePrinter([&](platform::PrintRequest& page) {
      written = platform::qt::WritePagePdf(page, pdf, &why);
      return written;
    });
    // A writer that waits on the FIFO is let go after a while (the test
    // then fails), so that the test itself ends.
    std::atomic<bool> done{false}, released{false};
    std::thread guard([&] {
      for (int k = 0; k < 1000 && !done; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done || !fifo) return;
      released = true;
      const int fd = ::open(pdf.c_str(), O_RDONLY | O_NONBLOCK);
      char sink[4096];
      while (fd >= 0 && !done)
        if (::read(fd, sink, sizeof sink) <= 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fd >= 0) ::close(fd);
    });
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // without the fit information
    CmPrint(window);
    done = true;
    guard.join();
    EXPECT_FALSE(released) << "the printout waited on the FIFO";
    EXPECT_FALSE(written);
    EXPECT_NE(why.find(fifo ? "FIFO" : "symbolic link"), std::string::npos) << why;
    EXPECT_EQ(fs::symlink_status(pdf).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
    EXPECT_TRUE(ReadWholeFile(outside) == "precious") << "the link's file was written";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
  }
}

}  // namespace
