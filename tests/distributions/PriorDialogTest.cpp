// The prior dialog run headless: peaks shown in order until the first empty
// one, entries taken back, the sources and when the prior switches off.

#include <string>

#include "distributions/PriorDialog.h"
#include "state/PriorSettings.h"
#include "support/TestSupport.h"

namespace {

// The prior settings and the dialog's links are globals that the dialog command reads and writes,
// so they are reset before and after each test; otherwise a prior switched on in one test would
// still be on in the next.
class PriorDialogTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    PriorSettings = PriorSettingsRecord{};
    InitPriorBoxTransfer(PriorBoxTransfer);
    PriorDialogLinks = PriorDialogLinksRecord{};
  }
  void TearDown() override {
    PriorSettings = PriorSettingsRecord{};
    PriorDialogLinks = PriorDialogLinksRecord{};
    HeadlessTest::TearDown();
  }
  // Texts and ticks are both keyed by control id. Peak k has its tick at 777 + k, position at 787
  // + k, width at 797 + k and amplitude at 807 + k, so peak 1 uses 778, 788, 798 and 808.
  static platform::FormState Entries(std::map<int, std::string> texts, std::map<int, int> ticks) {
    platform::FormState s;
    s.texts = std::move(texts);
    s.checked = std::move(ticks);
    return s;
  }
};

TEST_F(PriorDialogTest, PeaksAreShownUntilTheFirstEmptyOne) {
  PriorSettings.PriorOnS = true;
  PriorSettings.PriorPeaks[1] = {5.0, 1.0, 1.0};
  PriorSettings.PriorPeaks[2] = {7.0, 0.5, 0.0};  // amplitude 0: empty
  PriorSettings.PriorPeaks[3] = {9.0, 0.0, 2.0};  // after an empty one: not shown
  backend().ScriptForm({}, false);
  CmUsePriorProbabilities(nullptr);
  const auto shown = backend().ShownForms().back();
  EXPECT_EQ(shown.caption, "Generate Prior Probability From Peaks");
  const platform::FormState& s = shown.initial;
  EXPECT_EQ(s.Text(777), "no filename selected");
  EXPECT_EQ(s.Checked(778), 1);
  EXPECT_EQ(s.Text(788), "5.000 ");
  EXPECT_EQ(s.Text(808), "1.000 ");
  EXPECT_EQ(s.Checked(779), 0);
  EXPECT_EQ(s.Checked(780), 0);
  // Peak 3 is stored at 9.0, but its box holds zero because peak 2 ended the list.
  EXPECT_EQ(s.Text(790), "0.000 ");
  EXPECT_EQ(s.Checked(820), 1);  // from peaks
  // Showing the dialog also rewrites the stored peak: the width of 0.5 becomes -1, the mark of an
  // empty peak.
  EXPECT_EQ(PriorSettings.PriorPeaks[2].Width, -1.0);
}

TEST_F(PriorDialogTest, TypedPeaksBecomeThePriorAndAnEmptyFirstPeakSwitchesItOff) {
  backend().ScriptForm(Entries({{788, "4.5"}, {798, "0"}, {808, "2"}}, {{778, 1}, {820, 1}}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_TRUE(PriorSettings.PriorOnS);  // a source chosen switches the prior on
  EXPECT_DOUBLE_EQ(PriorSettings.PriorPeaks[1].Position, 4.5);
  EXPECT_DOUBLE_EQ(PriorSettings.PriorPeaks[1].Width, 0.0);  // a delta peak
  EXPECT_DOUBLE_EQ(PriorSettings.PriorPeaks[1].Amplitude, 2.0);

  // Only the tick of peak 1 is taken away. The peaks stay chosen as the source, yet with no first
  // peak there is no prior.
  backend().ScriptForm(Entries({}, {{778, 0}, {820, 1}}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_FALSE(PriorSettings.PriorOnS);
  EXPECT_DOUBLE_EQ(PriorSettings.PriorPeaks[1].Width, -1.0);
}

TEST_F(PriorDialogTest, BadNumbersAreRefusedWithoutAMessageAndNegativeWidthPasses) {
  backend().ScriptForm(Entries({{808, "-1"}}, {{778, 1}, {820, 1}}));
  // One call of the command uses both scripts: the amplitude of -1 is refused, and the form then
  // takes this second set of entries.
  backend().ScriptForm(Entries({{788, "3"}, {798, "-2"}, {808, "1"}}, {}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_EQ(LogLinesWith("refused").size(), 1u);
  EXPECT_TRUE(LogLinesWith("box [").empty());
  EXPECT_DOUBLE_EQ(PriorSettings.PriorPeaks[1].Width, -2.0);
}

TEST_F(PriorDialogTest, PriorFileIsChosenSwitchedOffAndOnAgain) {
  backend().ScriptFileDialog(std::vector<std::string>{"/data/prior.dat"});
  backend().ScriptForm(Entries({}, {{819, 1}, {821, 1}}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_TRUE(PriorSettings.PriorOnS);
  EXPECT_TRUE(PriorFileInUse());
  EXPECT_EQ(PriorSettings.PriorFileName, "/data/prior.dat");

  // No source is ticked now, which switches the prior off but keeps the file name.
  backend().ScriptForm(Entries({}, {{818, 0}, {819, 0}}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_FALSE(PriorSettings.PriorOnS);
  EXPECT_FALSE(PriorFileInUse());
  EXPECT_EQ(backend().ShownForms().back().initial.Text(777), "/data/prior.dat");

  // No file dialog is scripted here: ticking the source alone brings back the file chosen in the
  // first step.
  backend().ScriptForm(Entries({}, {{819, 1}}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_TRUE(PriorSettings.PriorOnS);
  EXPECT_TRUE(PriorFileInUse());

  // Cancelled file dialog: the message, no prior.
  backend().ScriptFileDialog(std::nullopt);
  // The prior is still on from the step before, so the check below shows that cancelling turns it
  // off.
  backend().ScriptForm(Entries({}, {{819, 1}, {821, 1}}));
  CmUsePriorProbabilities(nullptr);
  EXPECT_EQ(LogLinesWith("Could Not Open MaxEnt Prior File").size(), 1u);
  EXPECT_FALSE(PriorSettings.PriorOnS);

  // The name is set directly, without a file dialog, so its first character has to be set along
  // with it.
  PriorSettings.PriorFileName = std::string(999, 'a');
  PriorSettings.PriorFileInitial = 'a';
  backend().ScriptForm({}, false);
  CmUsePriorProbabilities(nullptr);
  EXPECT_EQ(backend().ShownForms().back().initial.Text(777), "filename too long");
}

}  // namespace
