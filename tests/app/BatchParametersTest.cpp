// The batch parameter file: required keys, the scan list, every optional
// key and its default, whole-tag matching, duplicates, value conversions,
// the command line and the acceptance of the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <sys/stat.h>

#include "app/batch/BatchKeys.h"
#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchParameters.h"
#include "app/batch/BatchStatus.h"
#include "app/batch/BatchTagSearch.h"
#include "app/start/ProgramStart.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "support/TestSupport.h"

namespace {

// Joins opening tag, value, closing tag and a line feed. Nothing is escaped, so a case can put
// blanks, line ends or further tags into the value and the reader meets them exactly as written.
std::string Tag(const std::string& key, const std::string& value) {
  return "<" + key + ">" + value + "</" + key + ">\n";
}

// The four text keys a file needs besides its scans; a read succeeds only once NumberedScanTags,
// TwoScanFiles or the like is added. PassThrough must stay last: OverlongValuesAreRefusedNotCut
// cuts this string at that key's opening tag to put a longer text in its place.
const std::string RequiredTexts = Tag("AllDoneFlagFile", "/results/done.txt") +
                                  Tag("OutputResultsDirectory", "/results") +
                                  Tag("DataDirectory", "/data/run7") + Tag("PassThrough", "job 42");
// Each value differs from the field's default (empty, -1, -1 and 1), so a test can tell a value
// that was read from one that was left alone.
const std::string NumberedScanTags = Tag("Channel", "RA1") + Tag("FirstScan", "3") +
                                     Tag("LastScan", "30") + Tag("ScanInterval", "2");
// Two is the shortest list that replaces the numbered scan keys: with a count of 1 the reader
// still wants Channel and the scan range, as MissingRequiredKeysRefuseTheFile shows.
const std::string TwoScanFiles = Tag("nIndividualScanFilePaths", "2") +
                                 Tag("ScanFilePath1", "/data/a/00001.RA1") +
                                 Tag("ScanFilePath2", "/data/b/00002.RA1");

// Fixture that writes a parameter text to a scratch file and reads it back into record. Read takes
// the whole text, ReadWith puts its keys behind the required and the numbered scan keys.
// Afterwards record holds the fields, or the reason in Refusal when the read returned false.
class BatchParameters : public HeadlessTest {
 protected:
  // The program reads a parameter file before its window exists, as
  // these tests do.
  void SetUp() override {
    HeadlessTest::SetUp();
    DropLogLinesBeforeTheWindow();
  }
  // Reads a parameter file of the given contents into record.
  bool Read(const std::string& contents) {
    // A fresh record for each read, since the tables below read many files in a row and a value
    // left from an earlier row could pass for one of this row. The file name batch.xml is fixed;
    // FlagFileThatWouldOverwriteAnotherFileIsRefused relies on it.
    record = CIniCustomPars{};
    return ReadBatchParameters(record, folder.Write("batch.xml", contents));
  }
  // The required keys and the four scan keys are already in the text, and a key given twice
  // refuses the file. A test that wants another Channel or FirstScan therefore builds its text
  // with Read.
  bool ReadWith(const std::string& optionalKeys) {
    return Read(RequiredTexts + NumberedScanTags + optionalKeys);
  }

  ScratchFolder folder;
  CIniCustomPars record;
};

// Reads a file with nothing but the required texts and a scan list, then checks what the other
// fields hold when their keys are absent. A changed default has to be changed here as well.
TEST_F(BatchParameters, ExplicitScanFilesAloneKeepEveryDefault) {
  ASSERT_TRUE(Read(RequiredTexts + TwoScanFiles));
  const CIniCustomPars& r = record;
  EXPECT_TRUE(r.Valid);
  EXPECT_EQ(r.AllDoneFlagFile, "/results/done.txt");
  EXPECT_EQ(r.OutputResultsDirectory, "/results");
  EXPECT_EQ(r.DataDirectory, "/data/run7");
  EXPECT_EQ(r.PassThrough, "job 42");
  ASSERT_EQ(r.nIndividualScanFilePaths, 2);
  // Both counts are asserted before the elements are read, so a short list ends the test here. The
  // array counts from 1: ScanFilePath1 is element 1.
  ASSERT_EQ(r.ScanFilePaths.size(), 2);
  EXPECT_EQ(r.ScanFilePaths[1], "/data/a/00001.RA1");
  EXPECT_EQ(r.ScanFilePaths[2], "/data/b/00002.RA1");

  // The handshake comes from the command line, not from the file, so reading alone leaves its
  // length at 0. The BatchStart tests see -1 after a start without one and the text's length after
  // a start with one.
  EXPECT_EQ(r.HandshakeLength, 0);
  EXPECT_EQ(r.Channel, "");
  // -1 marks a scan number that was not given; it cannot be mistaken for a given one, because the
  // accepted range starts at 1.
  EXPECT_EQ(r.FirstScan, -1);
  EXPECT_EQ(r.LastScan, -1);
  EXPECT_EQ(r.ScanInterval, 1);
  EXPECT_FLOAT_EQ(r.Meniscus, 6.0f);
  EXPECT_FLOAT_EQ(r.MeniscusLowerLimit, 5.95f);
  EXPECT_FLOAT_EQ(r.MeniscusUpperLimit, 6.05f);
  EXPECT_TRUE(r.MeniscusFitted);
  EXPECT_FLOAT_EQ(r.Bottom, 7.2f);
  EXPECT_FLOAT_EQ(r.BottomLowerLimit, 7.18f);
  EXPECT_FLOAT_EQ(r.BottomUpperLimit, 7.25f);
  EXPECT_FALSE(r.BottomFitted);
  EXPECT_FLOAT_EQ(r.LeftFitLimit, 6.1f);
  EXPECT_FLOAT_EQ(r.RightFitLimit, 7.0f);
  // An empty Model here means that the key is absent. A Model key that is present with an empty
  // value refuses the file instead.
  EXPECT_EQ(r.Model, "");
  EXPECT_EQ(r.RegularizationType, "");
  EXPECT_FLOAT_EQ(r.RegularizationPvalue, 0.7f);
  EXPECT_FLOAT_EQ(r.StartingFrictionalRatio, 1.3f);
  EXPECT_TRUE(r.FrictionalRatioFitted);
  EXPECT_FALSE(r.BaselineFitted);
  EXPECT_FALSE(r.RINoiseFitted);
  EXPECT_TRUE(r.TINoiseFitted);
  EXPECT_EQ(r.Resolution, 50);
  EXPECT_FLOAT_EQ(r.Smin, 0.5f);
  EXPECT_FLOAT_EQ(r.Smax, 10.0f);
  EXPECT_FALSE(r.GridfromFile);
  EXPECT_FALSE(r.UseLogSpaceSgrid);
  EXPECT_FLOAT_EQ(r.Vbar, 0.73f);
  EXPECT_FLOAT_EQ(r.BufferDensity, 1.0f);
  EXPECT_FLOAT_EQ(r.BufferViscosity, 0.01002f);
  EXPECT_TRUE(r.SupressBaselineCorrelation);
  EXPECT_EQ(r.FittingAlgorithm, "");
  EXPECT_TRUE(r.ShowResidualsHistogram);
  EXPECT_FALSE(r.AutoRun);
  EXPECT_FALSE(r.AutoFit);
  EXPECT_FALSE(r.AutoExit);
  EXPECT_FALSE(r.AutoSubtractSystematicNoise);
  EXPECT_EQ(r.NumberComputationThreads, 2);
  EXPECT_TRUE(r.FilterDataSpikes);
  EXPECT_FLOAT_EQ(r.DataSpikeThreshold, 0.4f);
  EXPECT_FALSE(r.CheckTimeStamps);
  EXPECT_FLOAT_EQ(r.FlotationDeconvolutionR, 0.0f);
  EXPECT_FLOAT_EQ(r.FlotationDeconvolutionD, 0.0f);
  EXPECT_FLOAT_EQ(r.FlotationMinS, 0.0f);
  EXPECT_FLOAT_EQ(r.FlotationMaxS, 0.0f);
  EXPECT_EQ(r.FlotationGridN, 50);
  EXPECT_TRUE(r.FlotationOnly);
  EXPECT_FLOAT_EQ(r.LogSpacedSmin, 10.0f);
  EXPECT_FALSE(r.SimulateOnly);
  EXPECT_FLOAT_EQ(r.SimulateS, 0.0f);
  EXPECT_FLOAT_EQ(r.SimulateD, 0.0f);
  EXPECT_FLOAT_EQ(r.SimulateC, 0.0f);
  EXPECT_FALSE(r.SaveRadialScanFit);
}

// The other way to name the scans. With no list keys in the file, both the count and the path
// array stay empty.
TEST_F(BatchParameters, NumberedScanListIsRead) {
  ASSERT_TRUE(Read(RequiredTexts + NumberedScanTags));
  EXPECT_EQ(record.Channel, "RA1");
  EXPECT_EQ(record.FirstScan, 3);
  EXPECT_EQ(record.LastScan, 30);
  EXPECT_EQ(record.ScanInterval, 2);
  EXPECT_EQ(record.nIndividualScanFilePaths, 0);
  EXPECT_EQ(record.ScanFilePaths.size(), 0);
}

// One optional key, a value for it and the check that the value arrived. Real numbers are compared
// with == and not within a tolerance, so for Meniscus the reader has to give exactly the float
// that the literal 5.91f gives.
struct KeyCase {
  const char* key;
  const char* value;
  std::function<bool(const CIniCustomPars&)> holds;
};

// One value off its default for every optional key.
const std::vector<KeyCase> EveryOptionalKey = {
    {"Meniscus", "5.91", [](auto& r) { return r.Meniscus == 5.91f; }},
    {"MeniscusLowerLimit", "5.8", [](auto& r) { return r.MeniscusLowerLimit == 5.8f; }},
    {"MeniscusUpperLimit", "6.2", [](auto& r) { return r.MeniscusUpperLimit == 6.2f; }},
    {"MeniscusFitted", "FALSE", [](auto& r) { return !r.MeniscusFitted; }},
    {"Bottom", "7.31", [](auto& r) { return r.Bottom == 7.31f; }},
    {"BottomLowerLimit", "7.1", [](auto& r) { return r.BottomLowerLimit == 7.1f; }},
    {"BottomUpperLimit", "7.4", [](auto& r) { return r.BottomUpperLimit == 7.4f; }},
    {"BottomFitted", "TRUE", [](auto& r) { return r.BottomFitted; }},
    {"LeftFitLimit", "6.15", [](auto& r) { return r.LeftFitLimit == 6.15f; }},
    {"RightFitLimit", "7.05", [](auto& r) { return r.RightFitLimit == 7.05f; }},
    {"Model", "lsgofs", [](auto& r) { return r.Model == "lsgofs"; }},
    {"RegularizationType", "TP3", [](auto& r) { return r.RegularizationType == "TP3"; }},
    {"RegularizationPvalue", "0.95", [](auto& r) { return r.RegularizationPvalue == 0.95f; }},
    {"StartingFrictionalRatio", "1.5", [](auto& r) { return r.StartingFrictionalRatio == 1.5f; }},
    {"FrictionalRatioFitted", "false", [](auto& r) { return !r.FrictionalRatioFitted; }},
    {"BaselineFitted", "true", [](auto& r) { return r.BaselineFitted; }},
    {"RINoiseFitted", "TRUE", [](auto& r) { return r.RINoiseFitted; }},
    {"TINoiseFitted", "FALSE", [](auto& r) { return !r.TINoiseFitted; }},
    {"Resolution", "120", [](auto& r) { return r.Resolution == 120; }},
    {"Smin", "0.25", [](auto& r) { return r.Smin == 0.25f; }},
    {"Smax", "15", [](auto& r) { return r.Smax == 15.0f; }},
    {"FlotationDeconvolutionR", "2", [](auto& r) { return r.FlotationDeconvolutionR == 2.0f; }},
    {"FlotationDeconvolutionD", "3", [](auto& r) { return r.FlotationDeconvolutionD == 3.0f; }},
    {"FlotationMinS", "-10", [](auto& r) { return r.FlotationMinS == -10.0f; }},
    {"FlotationMaxS", "-1", [](auto& r) { return r.FlotationMaxS == -1.0f; }},
    {"FlotationGridN", "70", [](auto& r) { return r.FlotationGridN == 70; }},
    {"FlotationOnly", "FALSE", [](auto& r) { return !r.FlotationOnly; }},
    {"GridfromFile", "TRUE", [](auto& r) { return r.GridfromFile; }},
    {"UseLogSpaceSgrid", "TRUE", [](auto& r) { return r.UseLogSpaceSgrid; }},
    {"Vbar", "0.72", [](auto& r) { return r.Vbar == 0.72f; }},
    {"BufferDensity", "1.005", [](auto& r) { return r.BufferDensity == 1.005f; }},
    {"BufferViscosity", "0.0102", [](auto& r) { return r.BufferViscosity == 0.0102f; }},
    {"SupressBaselineCorrelation", "FALSE", [](auto& r) { return !r.SupressBaselineCorrelation; }},
    {"FittingAlgorithm", "Levenberg-Marquardt",
     [](auto& r) { return r.FittingAlgorithm == "Levenberg-Marquardt"; }},
    {"ShowResidualsHistogram", "FALSE", [](auto& r) { return !r.ShowResidualsHistogram; }},
    {"AutoRun", "TRUE", [](auto& r) { return r.AutoRun; }},
    {"SimulateOnly", "TRUE", [](auto& r) { return r.SimulateOnly; }},
    {"AutoExit", "TRUE", [](auto& r) { return r.AutoExit; }},
    {"AutoFit", "TRUE", [](auto& r) { return r.AutoFit; }},
    {"AutoSubtractSystematicNoise", "TRUE", [](auto& r) { return r.AutoSubtractSystematicNoise; }},
    {"NumberComputationThreads", "4", [](auto& r) { return r.NumberComputationThreads == 4; }},
    {"FilterDataSpikes", "FALSE", [](auto& r) { return !r.FilterDataSpikes; }},
    {"DataSpikeThreshold", "0.25", [](auto& r) { return r.DataSpikeThreshold == 0.25f; }},
    {"CheckTimeStamps", "TRUE", [](auto& r) { return r.CheckTimeStamps; }},
    {"LogSpacedSmin", "20", [](auto& r) { return r.LogSpacedSmin == 20.0f; }},
    {"SimulateS", "4.5", [](auto& r) { return r.SimulateS == 4.5f; }},
    {"SimulateD", "6e-7", [](auto& r) { return r.SimulateD == 6e-7f; }},
    {"SimulateC", "0.8", [](auto& r) { return r.SimulateC == 0.8f; }},
    {"SaveRadialScanFit", "TRUE", [](auto& r) { return r.SaveRadialScanFit; }},
};

// Each key reaches its own field, in whatever order the keys stand: a
// shorter key read before or after the longer keys that contain it.
TEST_F(BatchParameters, EveryOptionalKeyReachesItsFieldInAnyOrder) {
  std::vector<std::string> tags;
  for (const KeyCase& c : EveryOptionalKey) tags.push_back(Tag(c.key, c.value));
  // In table order Meniscus 5.91 stands ahead of MeniscusLowerLimit 5.8, reversed it stands behind
  // it. A search that matched only the beginning of a key would find 5.8 first on the second pass
  // and put it into Meniscus.
  for (bool reversed : {false, true}) {
    // The list is turned round in place, which works because the pass in table order comes first.
    if (reversed) std::reverse(tags.begin(), tags.end());
    std::string text;
    for (const std::string& tag : tags) text += tag;
    // All keys stand in one file, so the table's values must also agree with each other: AutoRun
    // and AutoFit need a Model, and lsgofs is one that needs no species. A new row has to fit in
    // with the rest.
    ASSERT_TRUE(ReadWith(text)) << "reversed " << reversed;
    for (const KeyCase& c : EveryOptionalKey)
      EXPECT_TRUE(c.holds(record)) << c.key << " reversed " << reversed;
  }
}

// A missing short key never takes the value of a longer key that begins
// with it, and a long key never counts as a second tag of the short one.
TEST_F(BatchParameters, TagsMatchWholeKeys) {
  // The longer key stands first, so the search for Meniscus passes it before it reaches its own
  // tag.
  ASSERT_TRUE(ReadWith(Tag("MeniscusLowerLimit", "5.9") + Tag("Meniscus", "6.1")));
  EXPECT_FLOAT_EQ(record.Meniscus, 6.1f);
  EXPECT_FLOAT_EQ(record.MeniscusLowerLimit, 5.9f);

  // Bottom itself is absent. Matching only the beginning of a key would take BottomFitted or
  // BottomLowerLimit for it, and the default of 7.2 would be lost.
  ASSERT_TRUE(ReadWith(Tag("BottomFitted", "TRUE") + Tag("BottomLowerLimit", "7.1")));
  EXPECT_FLOAT_EQ(record.Bottom, 7.2f);
  EXPECT_TRUE(record.BottomFitted);

  // Here the short key is the end of the longer one: Smin must stay at 0.5 although LogSpacedSmin
  // contains its name.
  ASSERT_TRUE(ReadWith(Tag("LogSpacedSmin", "20")));
  EXPECT_FLOAT_EQ(record.Smin, 0.5f);
  EXPECT_FLOAT_EQ(record.LogSpacedSmin, 20.0f);

  std::string tenFiles = Tag("nIndividualScanFilePaths", "10");
  // Written from 10 down to 1, so ScanFilePath10 comes before ScanFilePath1, with which its name
  // begins. The paths must land by their number and not by their place in the file.
  for (int i = 10; i >= 1; --i)
    tenFiles += Tag("ScanFilePath" + std::to_string(i), "/d/" + std::to_string(i));
  ASSERT_TRUE(Read(RequiredTexts + tenFiles));
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(record.ScanFilePaths[i], "/d/" + std::to_string(i));

  // ScanFilePath10 present, ScanFilePath1 missing: the list is incomplete.
  std::string withoutFirst = Tag("nIndividualScanFilePaths", "10");
  for (int i = 2; i <= 10; ++i)
    withoutFirst += Tag("ScanFilePath" + std::to_string(i), "/d/" + std::to_string(i));
  EXPECT_FALSE(Read(RequiredTexts + withoutFirst));
}

// A switch takes TRUE or FALSE in any letter case, with blanks around it;
// any other word refuses the file naming the key and both words (it kept
// the default, so "yes" ran another analysis than the one asked for).
TEST_F(BatchParameters, SwitchesTakeTrueOrFalseInAnyCase) {
  const struct {
    const char* value;
    bool accepted;
    // Has a meaning only where accepted is true; the refused rows leave it false.
    bool on;
  } cases[] = {
      {"TRUE", true, true},      {"true", true, true},      {"True", true, true},
      {" FALSE\n", true, false}, {"false", true, false},    {"False", true, false},
      {"yes", false, false},     {"1", false, false},       {" is TRUE ", false, false},
      {"", false, false},        {"TRUEISH", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // MeniscusFitted is on by default and BottomFitted is off, so a word that was skipped shows
    // either way: a lost TRUE leaves BottomFitted wrong, a lost FALSE leaves MeniscusFitted wrong.
    EXPECT_EQ(ReadWith(Tag("MeniscusFitted", c.value) + Tag("BottomFitted", c.value)), c.accepted)
        << record.Refusal;
    if (c.accepted) {
      EXPECT_EQ(record.MeniscusFitted, c.on);
      EXPECT_EQ(record.BottomFitted, c.on);
    } else {
      // Both keys hold the bad word, but the reason names only MeniscusFitted. The text is
      // compared whole, so the value has to be quoted as the file has it, with its blanks in the
      // row that reads \" is TRUE \".
      EXPECT_EQ(record.Refusal, std::string("MeniscusFitted: \"") + c.value +
                                    "\" is not an accepted value; MeniscusFitted takes TRUE or "
                                    "FALSE");
    }
  }
}

// Keys and the words of choices are matched in any letter case and come
// out in their own spelling; other words refuse the file with the accepted
// ones (an unknown model ran the start-up model, "annealing" ran Simplex,
// "tikhonov" ran maximum entropy).
TEST_F(BatchParameters, ChoicesTakeTheirWordsInAnyCaseAndRefuseOthers) {
  // The row with fittinalgorithm shows that the shorter spelling of that key fills the same field,
  // in any letter case. The row with 99 letters expects only the beginning of the quoted value,
  // which leaves open how much of a long word the reason repeats.
  const struct {
    std::string tags;
    const char* refusal;  // nullptr: accepted
    // Called only for accepted rows, so the refused ones can leave it null.
    std::function<bool(const CIniCustomPars&)> holds;
  } cases[] = {
      {Tag("model", " COFS "), nullptr, [](auto& r) { return r.Model == "cofs"; }},
      {Tag("Model", "FlotationCofs"), nullptr, [](auto& r) { return r.Model == "flotationcofs"; }},
      {Tag("RegularizationType", "tikhonov"), nullptr,
       [](auto& r) { return r.RegularizationType == "Tikhonov"; }},
      {Tag("REGULARIZATIONTYPE", "tp3"), nullptr,
       [](auto& r) { return r.RegularizationType == "TP3"; }},
      {Tag("FittingAlgorithm", "levenberg-marquardt"), nullptr,
       [](auto& r) { return r.FittingAlgorithm == "Levenberg-Marquardt"; }},
      {Tag("fittinalgorithm", "simplex"), nullptr,
       [](auto& r) { return r.FittingAlgorithm == "Simplex"; }},
      {Tag("Model", "cofM"),
       "Model: \"cofM\" is not an accepted value; Model takes discrete, cofs, lsgofs or "
       "flotationcofs",
       nullptr},
      {Tag("Model", ""), "Model: \"\" is not an accepted value", nullptr},
      {Tag("Model", std::string(99, 'm')), "Model: \"mmmm", nullptr},
      {Tag("RegularizationType", "Tikhonov-Phillips"),
       "RegularizationType takes maxent, Tikhonov or TP3", nullptr},
      {Tag("FittingAlgorithm", "annealing"),
       "FittingAlgorithm: \"annealing\" is not an accepted value; FittingAlgorithm takes "
       "Simplex or Levenberg-Marquardt",
       nullptr},
      {Tag("FittingAlgorithm", "SimulatedAnnealing"), "FittingAlgorithm takes Simplex or", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    const bool read = ReadWith(c.tags);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(read) << record.Refusal;
      EXPECT_TRUE(c.holds(record));
    } else {
      EXPECT_FALSE(read);
      // Looked up as a part of the reason, so a row can give just the piece that matters, such as
      // the list of accepted words.
      EXPECT_NE(record.Refusal.find(c.refusal), std::string::npos) << record.Refusal;
    }
  }
}

// Every tag names a known key: an unknown one refuses the file with the
// nearest known key (it was ignored, and its default ran). Declarations,
// comments, wrapping elements and free text stay allowed; a key in two
// letter cases is given twice.
TEST_F(BatchParameters, UnknownKeysAreRefusedWithTheNearestKnownKey) {
  // The reader's own spelling is SupressBaselineCorrelation with one p, so the form with two is
  // the unknown key and gets the other as its suggestion. A numbered key must be written without
  // leading zeros: ScanFilePath01 is not ScanFilePath1.
  const struct {
    std::string text;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {Tag("RegularisationPvalue", "0.68"),
       "unknown key <RegularisationPvalue>; the nearest known key is RegularizationPvalue"},
      {Tag("SuppressBaselineCorrelation", "TRUE"),
       "unknown key <SuppressBaselineCorrelation>; the nearest known key is "
       "SupressBaselineCorrelation"},
      {Tag("Menicus", "6.1"), "the nearest known key is Meniscus"},
      {Tag("ScanFilePath01", "/d/1"),
       "unknown key <ScanFilePath01>; the nearest known key is "
       "ScanFilePath<n>"},
      {"<Model >cofs</Model>", "the tag <Model > is not of the form <Key>value</Key>"},
      {"<Model kind=\"x\">cofs</Model>", "is not of the form <Key>value</Key>"},
      {"<Smax>10</Smax></Job>", "the closing tag </Job> has no opening tag <Job>"},
      {Tag("Smax", "10") + Tag("SMAX", "12"), "Smax is given twice"},
      {"<?xml version=\"1.0\"?>\n<!-- a <Comment> with <Tags> -->\n" + Tag("Smax", "12") +
           "free text: s < 5 and a > b\n",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The text goes behind the required and scan keys, so the XML declaration of the last row
    // stands in the middle of the file and is accepted there too. An angle bracket followed by a
    // blank, as in s < 5, does not start a tag.
    const bool read = ReadWith(c.text);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(read) << record.Refusal;
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(record.Refusal.find(c.refusal), std::string::npos) << record.Refusal;
    }
  }
  // A wrapping element of any name, around all keys.
  ASSERT_TRUE(Read("<TaluvoBatch>\n" + RequiredTexts + NumberedScanTags + Tag("Smax", "12") +
                   "</TaluvoBatch>\n"))
      << record.Refusal;
  // Acceptance alone would not show that keys inside the wrapping element are read; 12 differs
  // from the default of 10.
  EXPECT_FLOAT_EQ(record.Smax, 12.0f);
  // PassThrough is text: tags in it are no keys.
  ASSERT_TRUE(Read(Tag("AllDoneFlagFile", "/r/done") + Tag("OutputResultsDirectory", "/r") +
                   Tag("DataDirectory", "/d") + Tag("PassThrough", "<job><id>5</id></job>") +
                   NumberedScanTags))
      << record.Refusal;
  EXPECT_EQ(record.PassThrough, "<job><id>5</id></job>");
}

// A file that asks for an analysis names a model and what the model needs;
// without them the program computed its start-up model, or a discrete
// species of s = D = c = 0, and reported success.
TEST_F(BatchParameters, AnAnalysisWithoutWhatItsModelNeedsIsRefused) {
  // Three values other than 0, which complete the discrete model. The rows that leave one out or
  // set it to 0 write their own tags instead.
  const std::string species =
      Tag("SimulateS", "4.3") + Tag("SimulateD", "6") + Tag("SimulateC", "0.6");
  // The reason lists just what is absent: with SimulateS alone it names SimulateD and SimulateC,
  // with S and D it names only SimulateC. A SimulateC that is given as 0 is refused in other
  // words, as a species without signal. The last row has the discrete model without species and
  // passes, since neither AutoRun nor AutoFit asks for an analysis.
  const struct {
    std::string tags;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {Tag("AutoRun", "TRUE"), "Model is missing: AutoRun asks for an analysis"},
      {Tag("AutoFit", "TRUE"), "Model is missing: AutoFit asks"},
      {Tag("AutoRun", "TRUE") + Tag("Model", "discrete"),
       "the discrete model needs its species (SimulateS, SimulateD and SimulateC): SimulateS, "
       "SimulateD and SimulateC are missing"},
      {Tag("AutoFit", "TRUE") + Tag("Model", "discrete") + Tag("SimulateS", "4"),
       "SimulateD and SimulateC are missing"},
      {Tag("AutoFit", "TRUE") + Tag("Model", "discrete") + Tag("SimulateS", "4") +
           Tag("SimulateD", "6"),
       "SimulateC is missing"},
      {Tag("AutoRun", "TRUE") + Tag("Model", "discrete") + Tag("SimulateS", "4") +
           Tag("SimulateD", "6") + Tag("SimulateC", "0"),
       "SimulateC 0: the discrete model's species has no signal"},
      {Tag("AutoRun", "TRUE") + Tag("Model", "discrete") + species, nullptr},
      {Tag("AutoRun", "TRUE") + Tag("Model", "cofs"), nullptr},
      // Loading alone needs no model.
      {Tag("AutoExit", "TRUE"), nullptr},
      {Tag("Model", "discrete"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    const bool read = ReadWith(c.tags);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(read) << record.Refusal;
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(record.Refusal.find(c.refusal), std::string::npos) << record.Refusal;
    }
  }
}

// A file that asks for AutoExit runs without a window even when it is
// refused, so its refusal cannot wait in a box for a person.
TEST_F(BatchParameters, AutoExitIsSeenAlsoInARefusedFile) {
  const struct {
    std::string text;
    // The second row would be refused for its unknown key and its model, yet its lower-case key
    // with blanks around the word counts. A word other than TRUE does not count, and neither does
    // the key given twice.
    bool autoExit;
  } cases[] = {
      {RequiredTexts + NumberedScanTags + Tag("AutoExit", "TRUE"), true},
      {Tag("Menicus", "6") + Tag("autoexit", " true ") + Tag("Model", "cofM"), true},
      {RequiredTexts + Tag("AutoExit", "yes"), false},
      {RequiredTexts + Tag("AutoExit", "FALSE"), false},
      {RequiredTexts + NumberedScanTags, false},
      {Tag("AutoExit", "TRUE") + Tag("AutoExit", "TRUE"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BatchFileAsksForAutoExit(folder.Write("b.xml", c.text)), c.autoExit);
  }
  // A file that does not exist gives a plain false, the same answer as a file that does not ask.
  EXPECT_FALSE(BatchFileAsksForAutoExit(folder.File("missing.xml")));
}

// Scans are numbered files or a list, not both, and every listed path is
// loaded: a path beyond the count was silently left out.
TEST_F(BatchParameters, ScanKeysThatWouldNotBeLoadedAreRefused) {
  // A third path against a count of 2. The reason has to give both numbers, so that the reader of
  // the message can see which of the two to change.
  EXPECT_FALSE(Read(RequiredTexts + TwoScanFiles + Tag("ScanFilePath3", "/d/3")));
  EXPECT_EQ(record.Refusal, "ScanFilePath3 is given, but nIndividualScanFilePaths is 2");
  // Channel alone, without the other numbered keys, is enough to clash with a complete list.
  EXPECT_FALSE(Read(RequiredTexts + TwoScanFiles + Tag("Channel", "RA1")));
  EXPECT_NE(record.Refusal.find("Channel is given, but the scans are the 2 ScanFilePath keys"),
            std::string::npos)
      << record.Refusal;
  // The reverse mixture. An absent count is taken as 0, so the first path already lies beyond it,
  // and the reason says 0 although the file never gave that number.
  EXPECT_FALSE(Read(RequiredTexts + NumberedScanTags + Tag("ScanFilePath1", "/d/1")));
  EXPECT_NE(record.Refusal.find("ScanFilePath1 is given, but nIndividualScanFilePaths is 0"),
            std::string::npos)
      << record.Refusal;
}

// A number is the whole value, blanks around it aside; an integer key takes
// its whole part. A decimal comma or a unit after the number refuses the
// file ("6,1" was read as 6, "0,68" as a confidence level of 0).
TEST_F(BatchParameters, NumbersAreReadWhole) {
  const struct {
    const char* value;
    bool accepted;
    // The same text read as an integer: the fraction is cut off, so 3.9 gives 3 and 1e2 gives 100.
    // Cut in this way .5 gives 0 and -2.7 gives -2, which are then raised to the smallest thread
    // count, 1.
    int threads;     // default 2
    // The same text read as a real number keeps fraction and sign. A meniscus of -2.7 passes here
    // because reading looks only at the number's form; whether a radius makes sense is judged
    // later by CheckBatchParameters.
    float meniscus;  // default 6.0
  } cases[] = {
      {"3.9", true, 3, 3.9f},     {"  7\n", true, 7, 7.0f},      {"+5", true, 5, 5.0f},
      {"1e2", true, 100, 100.0f}, {".5", true, 1, 0.5f},         {"-2.7", true, 1, -2.7f},
      {"6,1", false, 0, 0.0f},    {"12 points", false, 0, 0.0f}, {"1e", false, 0, 0.0f},
      {"5.9 cm", false, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const bool read = ReadWith(Tag("NumberComputationThreads", c.value) + Tag("Meniscus", c.value));
    ASSERT_EQ(read, c.accepted) << record.Refusal;
    if (!c.accepted) {
      // Both keys hold the bad text and NumberComputationThreads stands first in the file, yet
      // Meniscus is named: the order in the file does not decide which key the reason gives.
      EXPECT_EQ(record.Refusal, std::string("Meniscus: \"") + c.value +
                                    "\" cannot be read as its value (a number is written with a "
                                    "decimal point and without a unit)");
      // The threads and meniscus of a refused row are fillers and are not compared.
      continue;
    }
    EXPECT_EQ(record.NumberComputationThreads, c.threads);
    EXPECT_FLOAT_EQ(record.Meniscus, c.meniscus);
  }
}

// A number that is given but cannot be read, or that would size arrays and
// loops beyond reason, refuses the file with the key's name; read as 0 or
// left at its default it would silently change the analysis.
TEST_F(BatchParameters, BadNumbersRefuseTheFileNamingTheirKey) {
  // Two kinds of refusal. With a colon after the key the text gave no usable number: 1e39 is
  // beyond the largest float, about 3.4e38, 1e400 is beyond a double, and 99999999999 is beyond a
  // 32-bit int. Without the colon the number was read and lies outside its range: 2147483647 still
  // fits an int and fails against 2 to 1000.
  const struct {
    std::string tags;
    const char* refusal;
  } cases[] = {
      {Tag("Meniscus", "abc"), "Meniscus: \"abc\" cannot be read as its value"},
      {Tag("Meniscus", ""), "Meniscus: \"\" cannot be read"},
      {Tag("Smax", "-"), "Smax: \"-\" cannot be read"},
      {Tag("Bottom", "1e39"), "Bottom: \"1e39\""},
      {Tag("Vbar", "1e400"), "Vbar: "},
      {Tag("Smin", "inf"), "Smin: "},
      {Tag("BufferDensity", "nan"), "BufferDensity: "},
      {Tag("NumberComputationThreads", "none"), "NumberComputationThreads: "},
      {Tag("Resolution", "99999999999"), "Resolution: "},
      {Tag("Resolution", "100000000"), "Resolution 100000000 is outside the range 2 to 1000"},
      {Tag("Resolution", "2147483647"), "Resolution 2147483647 is outside the range"},
      {Tag("Resolution", "1"), "Resolution 1 is outside the range"},
      {Tag("FlotationGridN", "5000"), "FlotationGridN 5000 is outside the range"},
      {Tag("NumberComputationThreads", "100000"), "NumberComputationThreads 100000 is outside"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadWith(c.tags)) << c.tags;
    // The flag is checked beside the return value because CheckBatchParameters is handed only the
    // record and the path and has to see the refusal there.
    EXPECT_FALSE(record.Valid);
    EXPECT_NE(record.Refusal.find(c.refusal), std::string::npos) << record.Refusal;
  }
  // The numbered scan list: each count in its range, and no more scans than
  // a load takes.
  const struct {
    // The three numbers are kept as text so that a row can also hold something that is no number.
    // The row from 1 to 5000 has each number in its own range, but in steps of 1 they make 5000
    // scans, and the limit for the whole list is 1000.
    const char *first, *last, *interval, *refusal;
  } lists[] = {
      {"0", "30", "1", "FirstScan 0 is outside the range 1 to 99999"},
      {"1", "2147483647", "1", "LastScan 2147483647 is outside the range 1 to 99999"},
      {"1", "30", "0", "ScanInterval 0 is outside the range"},
      {"1", "30", "-3", "ScanInterval -3 is outside the range"},
      {"1", "5000", "1", "names 5000 scans, more than 1000"},
      {"x", "30", "1", "FirstScan: \"x\" cannot be read"},
  };
  for (const auto& l : lists) {
    // Built with Read and its own Channel, because ReadWith would add the scan keys a second time
    // and the file would be refused for that.
    EXPECT_FALSE(Read(RequiredTexts + Tag("Channel", "RA1") + Tag("FirstScan", l.first) +
                      Tag("LastScan", l.last) + Tag("ScanInterval", l.interval)))
        << l.refusal;
    EXPECT_NE(record.Refusal.find(l.refusal), std::string::npos) << record.Refusal;
  }
  // No path is listed at all, so the reason must come from the count's own range and not from a
  // path that was looked for and not found.
  EXPECT_FALSE(Read(RequiredTexts + Tag("nIndividualScanFilePaths", "1001")));
  EXPECT_NE(record.Refusal.find("nIndividualScanFilePaths 1001 is outside"), std::string::npos);

  // The box names the key too.
  ASSERT_FALSE(ReadWith(Tag("Meniscus", "abc")));
  // Cleared so that the count of 1 below stands for the box of this one check.
  backend().ClearLog();
  // The refused record still carries its reason, and this call turns it into the box and the end
  // of the program.
  EXPECT_EQ(CheckBatchParameters(record, "/jobs/batch.xml"), BatchAcceptance::Exit);
  EXPECT_EQ(LogLinesWith("Meniscus: \"abc\" cannot be read").size(), 1u);
}

// Every whole number a parameter file holds counts something the run sizes
// by it (scans, grid points, threads): each key of the table that takes one,
// at a billion, refuses the file at its reading, by its range and naming it.
// A new count key without a bound fails here.
TEST_F(BatchParameters, EveryCountKeyAtABillionIsRefusedByItsRange) {
  // A billion fits a 32-bit int, so the number can be read, and the refusal has to come from the
  // key's range rather than from an unreadable value.
  const std::string huge = "1000000000";
  int counts = 0;
  for (const BatchKeyInfo& key : BatchKeyTable()) {
    // Keys of the other kinds are passed over: the test is about whole numbers that size
    // something.
    if (key.kind != BatchValueKind::Integer) continue;
    SCOPED_TRACE(key.name);
    ++counts;
    // The numbered scan list keeps its other keys; the count replaces its own.
    std::string scans;
    // With FirstScan under test its own 3 is left out and the other three keys stay. Were the 3
    // kept, FirstScan would stand twice and the file would be refused for that and not for the
    // range. Were all four dropped, scan keys would be missing.
    for (const auto& [name, value] : {std::pair{"Channel", "RA1"}, std::pair{"FirstScan", "3"},
                                      std::pair{"LastScan", "30"}, std::pair{"ScanInterval", "2"}})
      if (key.name != name) scans += Tag(name, value);
    EXPECT_FALSE(Read(RequiredTexts + scans + Tag(key.name, huge)));
    EXPECT_FALSE(record.Valid);
    EXPECT_NE(record.Refusal.find(key.name + " " + huge + " is outside the range"),
              std::string::npos)
        << record.Refusal;
  }
  // If no key in the table were an integer, the loop would have checked nothing and the test would
  // still pass; this line makes it fail.
  EXPECT_GT(counts, 0);
}

// Values below 1 are raised to 1, where other counts refuse the file: 0 and -4 both give 1. The
// upper end does refuse, as the row with 100000 threads in BadNumbersRefuseTheFileNamingTheirKey
// shows.
TEST_F(BatchParameters, ComputationThreadsAreAtLeastOne) {
  const std::pair<const char*, int> cases[] = {{"3.9", 3}, {"1", 1}, {"0", 1}, {"-4", 1}};
  for (const auto& [value, threads] : cases) {
    ASSERT_TRUE(ReadWith(Tag("NumberComputationThreads", value))) << value;
    EXPECT_EQ(record.NumberComputationThreads, threads) << value;
  }
}

TEST_F(BatchParameters, TextsAreKeptVerbatim) {
  // A choice's word is read without the blanks around it.
  ASSERT_TRUE(ReadWith(Tag("Model", " cofs")));
  // The missing blank matters later: CheckBatchParameters compares the model's word as stored, and
  // a leading blank would make discrete a different word.
  EXPECT_EQ(record.Model, "cofs");

  // Lines ending in CR LF read as single line feeds.
  const std::string windowsText =
      "<AllDoneFlagFile>C:\\results\\done.txt</AllDoneFlagFile>\r\n"
      "<OutputResultsDirectory>C:\\results</OutputResultsDirectory>\r\n"
      "<DataDirectory>D:\\run7</DataDirectory>\r\n"
      "<PassThrough>line one\r\n\tline two</PassThrough>\r\n"
      "<nIndividualScanFilePaths>2</nIndividualScanFilePaths>\r\n"
      "<ScanFilePath1>D:\\run7\\00001.RA1</ScanFilePath1>\r\n"
      "<ScanFilePath2>D:\\run7\\00002.RA1</ScanFilePath2>\r\n"
      "<Model>cofs</Model>\r\n"
      "<AutoFit>TRUE</AutoFit>\r\n";
  // The file asks for AutoFit, so its Model line is needed for the read to succeed at all.
  ASSERT_TRUE(Read(windowsText));
  // Only the carriage return goes; the tab that begins the second line is part of the text and
  // stays.
  EXPECT_EQ(record.PassThrough, "line one\n\tline two");
  // A backslash in a value is an ordinary character and starts no escape, so a path such as
  // D:\\run7 comes through unchanged.
  EXPECT_EQ(record.DataDirectory, "D:\\run7");
  EXPECT_EQ(record.ScanFilePaths[2], "D:\\run7\\00002.RA1");
  EXPECT_TRUE(record.AutoFit);
}

TEST_F(BatchParameters, CorrectlySpelledAlgorithmKeyWins) {
  // Both orders are tried, so the winner cannot simply be the tag that stands last. The two
  // spellings count as separate keys here, since having both is not refused as a key given twice.
  for (bool correctFirst : {false, true}) {
    const std::string old = Tag("FittinAlgorithm", "Simplex");
    const std::string correct = Tag("FittingAlgorithm", "Levenberg-Marquardt");
    ASSERT_TRUE(ReadWith(correctFirst ? correct + old : old + correct));
    EXPECT_EQ(record.FittingAlgorithm, "Levenberg-Marquardt");
  }
  // On its own the shorter spelling is still obeyed.
  ASSERT_TRUE(ReadWith(Tag("FittinAlgorithm", "Simplex")));
  EXPECT_EQ(record.FittingAlgorithm, "Simplex");
}

TEST_F(BatchParameters, AnyKeyGivenTwiceRefusesTheFile) {
  // Each pair repeats the same value, so the file is refused even when the second tag says nothing
  // different. The rows mix texts, numbers, switches, required and optional keys.
  const std::pair<const char*, const char*> twice[] = {
      {"Model", "cofs"},   {"AllDoneFlagFile", "/r/done"},    {"PassThrough", "x"},
      {"FirstScan", "3"},  {"nIndividualScanFilePaths", "0"}, {"SaveRadialScanFit", "TRUE"},
      {"Meniscus", "6.1"},
  };
  for (const auto& [key, value] : twice) {
    // AllDoneFlagFile, PassThrough and FirstScan are already in the text that ReadWith adds, so
    // those three stand in the file three times and the other keys twice.
    EXPECT_FALSE(ReadWith(Tag(key, value) + Tag(key, value))) << key;
    EXPECT_FALSE(record.Valid) << key;
  }
  backend().ClearLog();
  // Works on the record that the last row of the loop left behind, which is why the box below
  // names Meniscus. A row added after it would change the expected text.
  EXPECT_EQ(CheckBatchParameters(record, "/jobs/batch.xml"), BatchAcceptance::Exit);
  // The whole log is compared, so a second box or any stray line fails as well.
  EXPECT_EQ(backend().Log(),
            std::vector<std::string>{"box [command line parameters found] (none) sorry, input "
                                     "from /jobs/batch.xml could not be processed properly:\n"
                                     "Meniscus is given twice -> OK"});
}

TEST_F(BatchParameters, MissingRequiredKeysRefuseTheFile) {
  // The four texts and the four keys of a numbered scan list. The scan keys are required here
  // because the file names no list of scan files.
  const std::pair<const char*, const char*> required[] = {{"AllDoneFlagFile", "/r/done"},
                                                          {"OutputResultsDirectory", "/r"},
                                                          {"DataDirectory", "/d"},
                                                          {"PassThrough", "x"},
                                                          {"Channel", "RA1"},
                                                          {"FirstScan", "1"},
                                                          {"LastScan", "9"},
                                                          {"ScanInterval", "1"}};
  // For each key in turn two files are built from the table: omitted lacks the key entirely,
  // unclosed has its opening tag and value without the closing tag.
  for (const auto& [missing, missingValue] : required) {
    std::string omitted, unclosed;
    for (const auto& [key, value] : required) {
      // Both sides are char pointers, so one is made a string first; a bare == would compare
      // addresses and not letters.
      const bool isMissing = std::string(key) == missing;
      omitted += isMissing ? "" : Tag(key, value);
      unclosed += isMissing ? "<" + std::string(key) + ">" + value + "\n" : Tag(key, value);
    }
    // Adding the key back at the end makes the same text complete again. This shows that the
    // refusal on the next line is due to that key alone, and that a required key may stand in any
    // place.
    EXPECT_TRUE(Read(omitted + Tag(missing, missingValue))) << missing;
    EXPECT_FALSE(Read(omitted)) << missing << " missing";
    EXPECT_FALSE(Read(unclosed)) << missing << " without closing tag";
  }
  // Explicit scan files make the numbered keys unneeded; one file does not.
  EXPECT_TRUE(Read(RequiredTexts + TwoScanFiles));
  // A list of one file does not replace the numbered keys, so Channel and the others are missing
  // and the file is refused although its one path is there.
  EXPECT_FALSE(
      Read(RequiredTexts + Tag("nIndividualScanFilePaths", "1") + Tag("ScanFilePath1", "/d/1")));
  // With the numbered keys present a count of 1 is accepted, no path is asked for, and the array
  // stays empty.
  ASSERT_TRUE(Read(RequiredTexts + NumberedScanTags + Tag("nIndividualScanFilePaths", "1")));
  EXPECT_EQ(record.ScanFilePaths.size(), 0);
  // The count names more files than are listed.
  EXPECT_FALSE(Read(RequiredTexts + Tag("nIndividualScanFilePaths", "2000000000") +
                    Tag("ScanFilePath1", "/d/1")));
  EXPECT_FALSE(ReadBatchParameters(record, folder.File("no such file")));
}

TEST_F(BatchParameters, OverlongValuesAreRefusedNotCut) {
  // The two lengths on either side of the limit: a path of 259 characters is kept whole, one of
  // 260 refuses the file.
  const std::string path259(259, 'p'), path260(260, 'p');
  // Leaves out DataDirectory, which each read adds, so the two files differ only in the length of
  // that one path.
  const std::string common = Tag("AllDoneFlagFile", "/r/done") +
                             Tag("OutputResultsDirectory", "/r") + Tag("PassThrough", "") +
                             NumberedScanTags;
  ASSERT_TRUE(Read(common + Tag("DataDirectory", path259)));
  EXPECT_EQ(record.DataDirectory, path259);
  EXPECT_FALSE(Read(common + Tag("DataDirectory", path260)));
  // ScanFilePath1 is short and in order, so the refusal comes from the second path: the limit also
  // holds for listed scans.
  EXPECT_FALSE(Read(RequiredTexts + Tag("nIndividualScanFilePaths", "2") +
                    Tag("ScanFilePath1", "/d/1") + Tag("ScanFilePath2", path260)));

  // Leaves out Channel, which the two reads below add with nine and with ten letters; nine is the
  // longest that is accepted.
  const std::string scans = Tag("FirstScan", "1") + Tag("LastScan", "9") + Tag("ScanInterval", "1");
  ASSERT_TRUE(Read(RequiredTexts + scans + Tag("Channel", "ABCDEFGHI")));
  EXPECT_EQ(record.Channel, "ABCDEFGHI");
  EXPECT_FALSE(Read(RequiredTexts + scans + Tag("Channel", "ABCDEFGHIJ")));

  // Any length of pass-through text is kept.
  ASSERT_TRUE(Read(RequiredTexts.substr(0, RequiredTexts.find("<PassThrough>")) +
                   Tag("PassThrough", std::string(5000, 't')) + NumberedScanTags));
  EXPECT_EQ(record.PassThrough, std::string(5000, 't'));
}

TEST_F(BatchParameters, TagSearchReadsTheNamedFileWithoutAText) {
  const std::string path = folder.Write("one.xml", Tag("Smax", "12.5 S") + Tag("Flag", "true"));
  float real = 0;
  int integer = 0;
  std::string text;
  // With nullptr for the text the function reads the file at path itself. Each output that is set
  // gets the same value in its own form: unlike the parameter file's own reading, this takes the
  // number at the start, so \"12.5 S\" gives 12.5 and, cut to an integer, 12.
  ASSERT_TRUE(
      XmlTagValue(nullptr, path, "Smax", {.text = &text, .real = &real, .integer = &integer}));
  EXPECT_EQ(text, "12.5 S");
  EXPECT_FLOAT_EQ(real, 12.5f);
  EXPECT_EQ(integer, 12);
  // A failed conversion leaves every output untouched.
  bool flag = false;
  // The text could be filled from \"12.5 S\", but the switch cannot, so the call fails. That text
  // still reads \"kept\" shows that no output is written before every conversion has worked.
  text = "kept";
  EXPECT_FALSE(XmlTagValue(nullptr, path, "Smax", {.text = &text, .boolean = &flag}));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(XmlTagValue(nullptr, folder.File("missing.xml"), "Smax", {.real = &real}));
}

// A plain TEST without the fixture: InterpretCommandLine looks only at the arguments and the paths
// in them name no real files. One argument is the parameter file, two are handshake and file, and
// any other number starts the program interactively.
TEST(BatchCommandLine, ArgumentCountsDecideTheStart) {
  const struct {
    std::vector<std::string> arguments;
    bool batch;
    // Empty optional and empty text are different answers: with one argument there is no
    // handshake, while an empty first argument of two is a handshake of no characters.
    std::optional<std::string> handshake;
    std::string file;
  } cases[] = {
      {{}, false, std::nullopt, ""},
      {{"/jobs/b.xml"}, true, std::nullopt, "/jobs/b.xml"},
      {{"token 17", "/jobs/b.xml"}, true, "token 17", "/jobs/b.xml"},
      {{"", "/jobs/b.xml"}, true, "", "/jobs/b.xml"},
      {{"a", "b", "c"}, false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const CommandLineRequest request = InterpretCommandLine(c.arguments);
    EXPECT_EQ(request.batch, c.batch) << c.arguments.size();
    EXPECT_EQ(request.handshake, c.handshake) << c.arguments.size();
    EXPECT_EQ(request.parameterFile, c.file) << c.arguments.size();
  }
}

// A simulation that cannot run is refused with the program's end (code 2),
// not with an interactive start that an unattended caller never sees.
TEST_F(BatchParameters, SimulationNeedsTheDiscreteModelAndNonZeroValues) {
  // The log line is compared whole, so the letters must match the program's box exactly, down to
  // the small s of simulateD.
  const std::string refusal =
      "box [error reading parameters] (none) Simulation mode requires 'discrete' model and "
      "SimulateS, simulateD, and SimulateC to be non-zero -> OK";
  // Each refused row spoils one thing: the model's word, or one of the three values. The last row
  // has the wrong model and three zeros and still runs, because without SimulateOnly none of this
  // is asked for.
  const struct {
    bool simulateOnly;
    const char* model;
    float s, d, c;
    BatchAcceptance expected;
  } cases[] = {
      {true, "discrete", 4.5f, 6.0f, 0.8f, BatchAcceptance::RunBatch},
      {true, "cofs", 4.5f, 6.0f, 0.8f, BatchAcceptance::Exit},
      {true, " discrete", 4.5f, 6.0f, 0.8f, BatchAcceptance::Exit},
      {true, "discrete", 0.0f, 6.0f, 0.8f, BatchAcceptance::Exit},
      {true, "discrete", 4.5f, 0.0f, 0.8f, BatchAcceptance::Exit},
      {true, "discrete", 4.5f, 6.0f, 0.0f, BatchAcceptance::Exit},
      {false, "cofs", 0.0f, 0.0f, 0.0f, BatchAcceptance::RunBatch},
  };
  for (const auto& c : cases) {
    // The record is filled by hand and not read from a file, so the check also meets what reading
    // would not store: \" discrete\" with its blank is refused here, while in a file the blank
    // would have been removed.
    CIniCustomPars r;
    // Valid, the flag file, the data folder and the channel are set so that no other refusal gets
    // in first; an empty AllDoneFlagFile, for one, is refused by the same check.
    r.Valid = true;
    r.AllDoneFlagFile = "/results/done.txt";
    r.DataDirectory = "/data";
    r.Channel = "RA1";
    r.SimulateOnly = c.simulateOnly;
    r.Model = c.model;
    r.SimulateS = c.s;
    r.SimulateD = c.d;
    r.SimulateC = c.c;
    backend().ClearLog();
    // The batch status outlives a row. Without the reset the code 2 of a refused row would still
    // stand when the last row expects 0.
    ResetBatchStatus();
    EXPECT_EQ(CheckBatchParameters(r, "b.xml"), c.expected) << c.model << " " << c.s;
    const bool refused = c.expected == BatchAcceptance::Exit;
    EXPECT_EQ(backend().Log(),
              refused ? std::vector<std::string>{refusal} : std::vector<std::string>{})
        << c.model << " " << c.s;
    EXPECT_EQ(BatchExitCodeValue(), refused ? 2 : 0);
    // Both sides are truth values, so an accepted row also checks that no such reason was left in
    // the status.
    EXPECT_EQ(BatchStatus.Reason.starts_with("SimulateOnly: Simulation mode requires"), refused);
  }
}

// Values no experiment has are refused with the key named and code 2; the
// values next to them are accepted.
TEST_F(BatchParameters, SettingsNoRealRunHasAreRefusedNamingTheKey) {
  // Many rows stand close to a limit: a SimulateD of 0.0009 is refused and 0.001 runs, a
  // StartingFrictionalRatio of 0.9 is refused and 1 runs. Meniscus equal to Bottom is refused, so
  // it must lie strictly before it. A RightFitLimit of 0 passes with a left limit of 7, so 0 does
  // not count as a limit there.
  const struct {
    const char* keys;
    // Numbers in a reason appear in short form, not as the file wrote them: 7.0 as 7, 1e6 as
    // 1e+06, 1e-3 as 0.001. A new row has to spell them that way.
    const char* refusal;  // the start of the reason; empty: accepted
  } cases[] = {
      {"<BufferViscosity>0</BufferViscosity>", "BufferViscosity 0 (poise) is not above 0"},
      {"<BufferViscosity>-0.01</BufferViscosity>", "BufferViscosity -0.01 (poise)"},
      {"<BufferViscosity>0.0002</BufferViscosity>", ""},
      {"<BufferDensity>0</BufferDensity>", "BufferDensity 0 (g/ml) is not above 0"},
      {"<Vbar>0</Vbar>", "Vbar 0 (ml/g) is not above 0"},
      {"<Vbar>-0.7</Vbar>", "Vbar -0.7 (ml/g)"},
      {"<StartingFrictionalRatio>0</StartingFrictionalRatio>", "StartingFrictionalRatio 0"},
      {"<Meniscus>0</Meniscus>", "Meniscus 0 (cm) is not above 0"},
      {"<Meniscus>7.3</Meniscus><Bottom>7.2</Bottom>",
       "Meniscus 7.3 (cm) does not lie before Bottom 7.2"},
      {"<Meniscus>7.2</Meniscus><Bottom>7.2</Bottom>", "Meniscus 7.2 (cm) does not lie before"},
      {"<MeniscusLowerLimit>6.1</MeniscusLowerLimit><MeniscusUpperLimit>6.0</MeniscusUpperLimit>",
       "MeniscusLowerLimit 6.1 lies above MeniscusUpperLimit 6"},
      {"<BottomLowerLimit>7.3</BottomLowerLimit><BottomUpperLimit>7.2</BottomUpperLimit>",
       "BottomLowerLimit 7.3 lies above BottomUpperLimit 7.2"},
      {"<LeftFitLimit>7.0</LeftFitLimit><RightFitLimit>6.5</RightFitLimit>",
       "LeftFitLimit 7 (cm) does not lie before RightFitLimit 6.5"},
      {"<LeftFitLimit>7.0</LeftFitLimit><RightFitLimit>0</RightFitLimit>", ""},
      {"<Model>cofs</Model><Smin>12</Smin><Smax>10</Smax>",
       "Smin 12 (S) does not lie below Smax 10"},
      // Without a distribution model the s range is not used.
      {"<Model>discrete</Model><Smin>12</Smin><Smax>10</Smax>", ""},
      // SimulateD is in units of 1e-7 cm^2/s: a value in cm^2/s cannot be meant.
      {"<Model>discrete</Model><SimulateD>6.562e-7</SimulateD>",
       "SimulateD 6.562e-07 cannot be meant in its units of 1e-7 cm^2/s"},
      {"<Model>discrete</Model><SimulateD>0.0009</SimulateD>", "SimulateD 0.0009 cannot be meant"},
      {"<Model>discrete</Model><SimulateD>-1</SimulateD>",
       "SimulateD -1 (in units of 1e-7 cm^2/s) is negative"},
      {"<Model>discrete</Model><SimulateD>0.001</SimulateD>", ""},
      {"<Model>discrete</Model><SimulateD>6.562</SimulateD>", ""},
      {"<Model>discrete</Model><SimulateD>0</SimulateD>", ""},
      // Beyond what any buffer, particle, cell or detector has; the ends
      // of each range run.
      {"<BufferViscosity>2000</BufferViscosity>",
       "BufferViscosity 2000 (poise) lies outside 0.0001 to 1000"},
      {"<BufferViscosity>1e-05</BufferViscosity>", "BufferViscosity 1e-05 (poise) lies outside"},
      {"<BufferDensity>1e30</BufferDensity>", "BufferDensity 1e+30 (g/ml) lies outside 0.4 to 5"},
      {"<BufferDensity>0.3</BufferDensity>", "BufferDensity 0.3 (g/ml) lies outside"},
      {"<BufferDensity>1.9</BufferDensity>", ""},
      {"<Vbar>25</Vbar>", "Vbar 25 (ml/g) lies outside 0.04 to 20"},
      {"<Vbar>0.052</Vbar>", ""},
      {"<StartingFrictionalRatio>1e6</StartingFrictionalRatio>",
       "StartingFrictionalRatio 1e+06 (f/f0) lies outside 1 to 50"},
      {"<StartingFrictionalRatio>0.9</StartingFrictionalRatio>", "StartingFrictionalRatio 0.9"},
      {"<StartingFrictionalRatio>1</StartingFrictionalRatio>", ""},
      {"<Bottom>150</Bottom>", "Bottom 150 (cm) lies above 100, the radii at which a rotor"},
      {"<RightFitLimit>1e6</RightFitLimit>", "RightFitLimit 1e+06 (cm) lies above 100"},
      {"<Model>cofs</Model><Smax>1e8</Smax>", "Smax 1e+08 (S) lies outside -1e+07 to 1e+07"},
      {"<Model>cofs</Model><Smin>-1e30</Smin>", "Smin -1e+30 (S) lies outside"},
      {"<Model>cofs</Model><Smax>1e6</Smax>", ""},
      {"<Model>discrete</Model><SimulateD>5000</SimulateD>",
       "SimulateD 5000 (1e-7 cm^2/s) lies above 1000"},
      {"<Model>discrete</Model><SimulateC>1e30</SimulateC>",
       "SimulateC 1e+30 (the signal's unit) lies outside -1e+08 to 1e+08"},
      {"<FlotationDeconvolutionR>1e-3</FlotationDeconvolutionR>",
       "FlotationDeconvolutionR 0.001 (nm) lies below 0.01 nm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Every row must pass the reading, also those refused later: reading judges the form of a
    // value, CheckBatchParameters its size and how it fits the other keys.
    ASSERT_TRUE(ReadWith(c.keys));
    backend().ClearLog();
    ResetBatchStatus();
    const BatchAcceptance a = CheckBatchParameters(record, "b.xml");
    if (c.refusal[0] == '\0') {
      EXPECT_EQ(a, BatchAcceptance::RunBatch) << BatchStatus.Reason;
      continue;
    }
    EXPECT_EQ(a, BatchAcceptance::Exit);
    EXPECT_EQ(BatchExitCodeValue(), 2);
    // The row's text has to follow directly after \"was refused: \", so the reason must begin with
    // the key and not merely mention it somewhere.
    EXPECT_NE(BatchStatus.Reason.find(std::string("was refused: ") + c.refusal), std::string::npos)
        << BatchStatus.Reason;
    // The same reason has to reach the log too, in exactly one line; the log was cleared before
    // the check for this.
    EXPECT_EQ(LogLinesWith(c.refusal).size(), 1u);
  }
}

// The flag file is written over whatever its path names: a path that names
// the report, a result, a scan or the parameter file itself is refused.
TEST_F(BatchParameters, FlagFileThatWouldOverwriteAnotherFileIsRefused) {
  // Only a path so far: the test itself does not create this folder, and the rows that name files
  // in it must be judged without those files being there.
  const std::string results = folder.File("results");
  // NumberedScanTags begins at scan 3 of channel RA1, and the list below takes this folder as the
  // DataDirectory, so this file is one of the scans the run would load.
  const std::string scan = folder.Write("00003.RA1", "scan");
  // Everything the file needs except AllDoneFlagFile, which each row adds with its own path.
  const std::string list = Tag("OutputResultsDirectory", results) +
                           Tag("DataDirectory", folder.path().string()) + Tag("PassThrough", "") +
                           NumberedScanTags;
  // The name under which Read writes its text, so in the row that uses it the flag file is the
  // very file being read.
  const std::string parameters = folder.File("batch.xml");
  // The second path goes into results, up and back in again, and names the same file as
  // results/dfr.dat. The comparison therefore has to settle such detours first and cannot go
  // letter by letter.
  const struct {
    std::string flag;
    const char* refusal;
  } cases[] = {
      {results + "/ResultParameters.xml", "names the result file ResultParameters.xml"},
      {results + "/../results/dfr.dat", "names the result file dfr.dat"},
      {scan, "names the scan file"},
      {parameters, "names the parameter file"},
      {folder.path().string(), "is a folder"},
      {"", "AllDoneFlagFile is empty"},
      {results + "/alldone.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    ASSERT_TRUE(Read(Tag("AllDoneFlagFile", c.flag) + list));
    ResetBatchStatus();
    // The path handed over here is b.xml, not the file that was read, so the row with the
    // parameter file cannot be recognised by this argument.
    const BatchAcceptance a = CheckBatchParameters(record, "b.xml");
    if (c.refusal == nullptr) {
      EXPECT_EQ(a, BatchAcceptance::RunBatch) << BatchStatus.Reason;
      continue;
    }
    EXPECT_EQ(a, BatchAcceptance::Exit);
    EXPECT_EQ(BatchExitCodeValue(), 2);
    EXPECT_NE(BatchStatus.Reason.find(c.refusal), std::string::npos) << BatchStatus.Reason;
  }
}

// A folder, a device or a FIFO named as the parameter file is refused
// without reading it (a folder ended the program with an exception).
TEST_F(BatchParameters, ParameterFilesThatAreNoRegularFilesAreRefused) {
  // By default, opening a FIFO that nobody writes to waits without end, and /dev/zero never runs
  // out. A reader that opened and read them would hang this test rather than fail it.
  const std::string fifo = folder.File("fifo.xml");
  // Asserted because without the FIFO its path would be missing, and the read would be refused for
  // another reason than the one looked for.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder.path().string(), std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    CIniCustomPars r;
    EXPECT_FALSE(ReadBatchParameters(r, path));
    EXPECT_FALSE(r.Valid);
    EXPECT_EQ(r.Refusal, "it is not a regular file");
  }
  CIniCustomPars r;
  // The system's cause.
  EXPECT_FALSE(ReadBatchParameters(r, folder.File("missing.xml")));
  EXPECT_EQ(r.Refusal, "it does not exist");
  // The path runs through the FIFO as if it were a folder. That is a different cause from a
  // missing file, and the system's own words for it stand in the parentheses.
  EXPECT_FALSE(ReadBatchParameters(r, folder.File("fifo.xml/batch.xml")));
  EXPECT_EQ(r.Refusal, "it cannot be opened (Not a directory)");
}

// Fixture for the whole start: TakeBatchCommandLine interprets the arguments, reads and checks the
// file, and on success switches BatchMode on. What it sets outlives the test, so TearDown puts it
// all back.
class BatchStart : public BatchParameters {
 protected:
  // The output folder is given up while the scratch folder around it still exists: folder is a
  // member, and members are destroyed only after TearDown has returned.
  void TearDown() override {
    ReleaseBatchOutputFolder();
    IniCustomPars.reset();
    BatchMode = false;
    ResetBatchStatus();
    BatchParameters::TearDown();
  }
  // The required texts with the results in the scratch folder.
  std::string Required() const {
    // An accepted start takes hold of the output folder, so results and flag file must lie where
    // the test may write. RequiredTexts names /results, which is enough for reading but not for
    // this.
    return Tag("AllDoneFlagFile", folder.File("results/done.txt")) +
           Tag("OutputResultsDirectory", folder.File("results")) +
           Tag("DataDirectory", "/data/run7") + Tag("PassThrough", "job 42");
  }
};

TEST_F(BatchStart, AcceptedFileSwitchesBatchModeOnWithItsHandshake) {
  const std::string path = folder.Write("b.xml", Required() + NumberedScanTags);
  // A single argument is the parameter file alone, without a handshake; the length of -1 checked
  // below says so.
  EXPECT_EQ(TakeBatchCommandLine({path}), BatchAcceptance::RunBatch);
  EXPECT_TRUE(BatchMode);
  ASSERT_NE(IniCustomPars, nullptr);
  EXPECT_TRUE(IniCustomPars->Valid);
  EXPECT_EQ(IniCustomPars->HandshakeLength, -1);
  // The fits' report goes with the run's results.
  EXPECT_EQ(ProgramPaths.FitReportFile, folder.File("results/mlfitreport.txt"));

  // Switched off by hand so that the second start has to switch it on again itself. The test does
  // not release the output folder in between, so the same process must be able to start anew on
  // the folder it already used.
  BatchMode = false;
  EXPECT_EQ(TakeBatchCommandLine({"caller 7", path}), BatchAcceptance::RunBatch);
  EXPECT_TRUE(BatchMode);
  // The blank counts: \"caller 7\" has eight characters.
  EXPECT_EQ(IniCustomPars->HandshakeLength, 8);
  EXPECT_EQ(IniCustomPars->HandshakeText, "caller 7");
  // Neither of the two accepted starts may show a box or log anything else.
  EXPECT_TRUE(backend().Log().empty());
}

TEST_F(BatchStart, RefusedFilesLeaveBatchModeOff) {
  // Has the required texts but no scan keys at all, so it is already refused at the reading.
  const std::string broken = folder.Write("broken.xml", Required());
  EXPECT_EQ(TakeBatchCommandLine({"h", broken}), BatchAcceptance::Exit);
  EXPECT_FALSE(BatchMode);
  // The record is made even for a refused file and holds the handshake, so both can still be used
  // after the refusal.
  ASSERT_NE(IniCustomPars, nullptr);
  EXPECT_EQ(IniCustomPars->HandshakeText, "h");
  EXPECT_EQ(LogLinesWith("sorry, input from " + broken + " could not").size(), 1u);

  // This file can be read in full, as Valid shows below, but SimulateD and SimulateC are absent
  // and stay 0. The refusal therefore comes from the check after the reading, the second of the
  // two ways a start can fail.
  const std::string simulation =
      folder.Write("sim.xml", Required() + NumberedScanTags + Tag("SimulateOnly", "TRUE") +
                                  Tag("Model", "discrete") + Tag("SimulateS", "4"));
  EXPECT_EQ(TakeBatchCommandLine({simulation}), BatchAcceptance::Exit);
  EXPECT_FALSE(BatchMode);
  EXPECT_TRUE(IniCustomPars->Valid);
  // Each of the two refused starts has its own box text, so the first one's box does not count
  // here although the log was not cleared.
  EXPECT_EQ(LogLinesWith("Simulation mode requires").size(), 1u);
  EXPECT_EQ(BatchExitCodeValue(), 2);

  // Emptied so that the null pointer two lines on shows that three arguments make no new record,
  // even though the last of them names a parameter file that can be read.
  IniCustomPars.reset();
  EXPECT_EQ(TakeBatchCommandLine({"a", "b", simulation}), BatchAcceptance::Interactive);
  EXPECT_EQ(IniCustomPars, nullptr);
}

// An empty output folder is refused before anything is written (the
// results went into the current folder).
TEST_F(BatchStart, AnEmptyOutputFolderIsRefused) {
  // The flag file has a proper path in the scratch folder and the scans are named, so the empty
  // OutputResultsDirectory is the only thing left to refuse.
  const std::string path = folder.Write(
      "b.xml", Tag("AllDoneFlagFile", folder.File("done.txt")) + Tag("OutputResultsDirectory", "") +
                   Tag("DataDirectory", "/data") + Tag("PassThrough", "") + NumberedScanTags);
  EXPECT_EQ(TakeBatchCommandLine({path}), BatchAcceptance::Exit);
  EXPECT_FALSE(BatchMode);
  // The same code as for a refused setting: the program ends with 2, and the status keeps the
  // reason that names the key.
  EXPECT_EQ(BatchExitCodeValue(), 2);
  EXPECT_NE(BatchStatus.Reason.find("OutputResultsDirectory is empty"), std::string::npos);
}

}  // namespace
