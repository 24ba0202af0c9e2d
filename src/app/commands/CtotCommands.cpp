/*
 * Loads, saves, clears and draws the frames of ctot(r,t), which live in the shared pCtotMovie. The
 * display command only raises CtotOverlayShown and asks for a repaint; the drawing happens inside
 * the paint, through the link that InstallCtotOverlay sets. There FramesToDraw picks the loaded
 * frames or has the model's field turned into frames. When the plot's signal axis is too short,
 * one paint is spent on widening it and the curves follow in the next.
 */
#include "app/commands/CtotCommands.h"

#include <cmath>
#include <string>

#include "app/support/CommandTable.h"
#include "app/support/OptionBoxes.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "display/DirectRedraws.h"
#include "display/DisplayLinks.h"
#include "display/MainPlots.h"
#include "distributions/CtotMovie.h"
#include "plot/CWINPlot.h"

namespace {

constexpr const char* kFilesCaption = "select NONIDEAL CTOT DATA files";
constexpr int kCurveStyle = -1;  // connected points, no symbols

std::vector<platform::FileFilter> CtotFilters() {
  return {{"ctot files (~*.ctot)", {"*.ctot"}}};
}

bool FieldInUse() {
  return CtotMovieLinks.FieldInUse && CtotMovieLinks.FieldInUse();
}

// The frames to draw: those loaded, or else the model's field in use,
// turned into frames; null when there are neither.
CCtotMovie* FramesToDraw() {
  if (pCtotMovie && pCtotMovie->Loaded) return pCtotMovie.get();
  if (!FieldInUse() || !CtotMovieLinks.FillFromField) return nullptr;
  // The movie has to exist before the field is turned into frames, since pCtotMovie is
  // dereferenced right after. While Loaded holds, later paints take the first return and do not
  // convert the field again.
  EnsureCtotMovie();
  CtotMovieLinks.FillFromField();
  return pCtotMovie->Loaded ? pCtotMovie.get() : nullptr;
}

}  // namespace

void LoadCtotDataFiles(TXLAWindow& window) {
  const DialogBusyScope busy(window);
  std::string path = DataFileLocation.TempParameterFilePath;
  if (pCtotMovie && !pCtotMovie->FileName.empty()) {
    // Yes keeps the present frames and ends the command; no goes on, with the present file's name
    // as the proposal in the dialog.
    if (AskYesNoBox(window, "keep " + pCtotMovie->FileName + " ?", "NONIDEAL CTOT DATA")) return;
    path = pCtotMovie->FileName;
  }
  EnsureCtotMovie();
  if (!ChooseFileName(window, false, path, 260, kFilesCaption, "ctot", CtotFilters())) {
    ShowOkBox(window, "sorry could not identify valid file", kFilesCaption,
              platform::BoxIcon::None);
    return;
  }
  if (!pCtotMovie->Read(path))
    ShowOkBox(window, "sorry loading CTOT DATA file failed", kFilesCaption,
              platform::BoxIcon::None);
}

void SaveCtotDataFile(TXLAWindow& window) {
  const DialogBusyScope busy(window);
  if (!pCtotMovie || !pCtotMovie->Loaded) return;
  // The movie may have no file name; the proposal is then the temporary parameter path with the
  // extension added.
  std::string path = !pCtotMovie->FileName.empty()
                         ? pCtotMovie->FileName
                         : DataFileLocation.TempParameterFilePath + ".ctot";
  if (!ChooseFileName(window, true, path, 260, "select NONIDEAL CTOT DATA file", "ctot",
                      CtotFilters())) {
    ShowOkBox(window, "sorry could not find destination CTOT DATA file", kFilesCaption,
              platform::BoxIcon::None);
    return;
  }
  if (!pCtotMovie->SaveAs(path))
    ShowOkBox(window, "sorry could not save CTOT DATA file", kFilesCaption,
              platform::BoxIcon::None);
}

void CmClearMeanFieldCtot(TXLAWindow&) {
  DeleteCtotMovie();
}

void AskResetCtot(TXLAWindow& window) {
  if (pCtotMovie && AskYesNoBox(window, "reset mean field ctot data?", "LOAD FILES"))
    DeleteCtotMovie();
}

void ShowCtotOverlay(TXLAWindow& window) {
  // After a non-ideal c(s) run the model's field is what the user wants to
  // see, whether or not it was ever exported as frames.
  if (!(pCtotMovie && pCtotMovie->Loaded) && !FieldInUse()) return;
  CtotOverlayShown = true;
  InvalidateMainWindow(window);
}

bool HideCtotOverlay(TXLAWindow& window) {
  if (!CtotOverlayShown) return false;
  CtotOverlayShown = false;
  InvalidateMainWindow(window);
  return true;
}

void DrawCtotOverlay(TXLAWindow& window, platform::Canvas& dc) {
  if (!CtotOverlayShown) return;
  CWINPlot* plot = display::MainPlots.DataPlot.get();
  if (plot == nullptr) return;
  CCtotMovie* movie = FramesToDraw();
  if (movie == nullptr || movie->FrameCount < 1 || movie->RadiusCount < 1) return;
  // The profiles (mg/ml) must fit the data plot's signal axis: widen it
  // once, and draw in the paint that shows the widened plot.
  const float a = movie->Frames[1][movie->RadiusCount];
  // Each limit moves only if it has to. With a = 2 and an axis of 0.5 to 1.5, lo becomes -0.1 and
  // hi becomes 2.2; an axis of -1 to 5 stays as it is. A value that is not finite or not positive
  // skips the widening, and the curves are drawn on the present axis.
  float lo = plot->fYMin, hi = plot->fYMax;
  if (std::isfinite(a) && a > 0) {
    const bool widen = lo > 0 || hi < a;
    if (lo > 0) lo = -0.05f * a;
    if (hi < a) hi = 1.1f * a;
    if (widen) {
      plot->SetRanges(plot->fXMin, plot->fXMax, lo, hi);
      plot->Render();
      // Only when the plot took the range: a plot that will not show it
      // would otherwise be widened at every paint.
      if (plot->fYMin <= 0 && plot->fYMax >= a) {
        // Nothing is drawn in this paint, because the window still shows the old axis; the repaint
        // asked for here finds the range wide enough and goes on to the curves.
        InvalidateMainWindow(window);
        return;
      }
    }
  }
  // Frames and radii count from 1, so RadiusCount points follow an unused element 0.
  for (int k = 1; k <= movie->FrameCount; ++k) {
    const platform::Metafile frame =
        plot->RenderOverlayArrays(movie->Radii.data(), movie->Frames[k], movie->RadiusCount,
                                  platform::Rgb(100, 100, 244), kCurveStyle, 1);
    display::ReplayInPlotSpace(dc, window.Host() ? window.Host()->ClientSize() : platform::Size{},
                               frame);
  }
}

void InstallCtotOverlay(TXLAWindow& window) {
  // The link keeps a reference to the window, so RemoveCtotOverlay has to run before the window is
  // destroyed.
  display::MainDisplayLinks.DrawCtotOverlay = [&window](platform::Canvas& dc) {
    DrawCtotOverlay(window, dc);
  };
}

void RemoveCtotOverlay() {
  display::MainDisplayLinks.DrawCtotOverlay = links::Unwired;
  CtotOverlayShown = false;
}

void RegisterCtotCommands(CommandTable& table) {
  table.Add(1103, &LoadCtotDataFiles, false, "CmRestoreMeanFieldCtot");
  table.Add(1104, &SaveCtotDataFile, false, "CmExportMeanFieldCtot");
  table.Add(1105, &ShowCtotOverlay, false, "CmDisplayCtot");
  table.Add(1106, &CmClearMeanFieldCtot, false, "CmClearMeanFieldCtot");
}
