// Names the program compares without regard to case keep their meaning in
// a Turkish locale. There the C library's toupper('i') is 'i' and
// tolower('I') is 'I' (their Turkish partners are not single bytes), and
// the window takes the user's locale when its toolkit starts, before it
// reads a parameter file or a dropped file name.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/batch/BatchParameters.h"
#include "app/loading/LoadCommands.h"
#include "data/FilePathParts.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "tools/SequenceProperties.h"

namespace {

// The letter classes of a locale for one test; the process's own are put
// back afterwards, as every other test expects them.
class CharacterTypeOf {
 public:
  explicit CharacterTypeOf(const TestLocale& locale) : old_(std::setlocale(LC_CTYPE, nullptr)) {
    // The locale's files are found when it is taken, not afterwards.
    if (!locale.folder.empty()) ::setenv("LOCPATH", locale.folder.c_str(), 1);
    taken_ = std::setlocale(LC_CTYPE, locale.name.c_str()) != nullptr;
    if (!locale.folder.empty()) ::unsetenv("LOCPATH");
  }
  ~CharacterTypeOf() { std::setlocale(LC_CTYPE, old_.c_str()); }
  CharacterTypeOf(const CharacterTypeOf&) = delete;
  CharacterTypeOf& operator=(const CharacterTypeOf&) = delete;
  bool taken() const { return taken_; }

 private:
  std::string old_;
  bool taken_ = false;
};

std::string CapitalTag(const std::string& key, const std::string& value) {
  return "<" + key + ">" + value + "</" + key + ">\n";
}

}  // namespace

class TurkishLetterCase : public HeadlessTest {};

TEST_F(TurkishLetterCase, NamesComparedWithoutCaseKeepTheirMeaning) {
  ScratchFolder work;
  const TestLocale turkish = LocaleForTests("tr_TR.UTF-8", work.path() / "locales");
  if (!turkish.missing.empty()) GTEST_SKIP() << turkish.missing;
  const CharacterTypeOf letters(turkish);
  ASSERT_TRUE(letters.taken());

  // A parameter file's keys and words in capitals.
  const std::string parameters =
      CapitalTag("ALLDONEFLAGFILE", work.File("done.txt")) +
      CapitalTag("OUTPUTRESULTSDIRECTORY", work.File("results")) +
      CapitalTag("DATADIRECTORY", work.path().string()) + CapitalTag("PASSTHROUGH", "") +
      CapitalTag("NINDIVIDUALSCANFILEPATHS", "2") +
      CapitalTag("SCANFILEPATH1", work.File("00001.RA1")) +
      CapitalTag("SCANFILEPATH2", work.File("00002.RA1")) + CapitalTag("MENISCUSFITTED", "FALSE") +
      CapitalTag("REGULARIZATIONTYPE", "TIKHONOV");
  CIniCustomPars record;
  EXPECT_TRUE(ReadBatchParameters(record, work.Write("batch.txt", parameters))) << record.Refusal;
  EXPECT_FALSE(record.MeniscusFitted);
  EXPECT_EQ(record.RegularizationType, "Tikhonov");

  // Interference scans with the extension in small letters.
  EXPECT_TRUE(IsDroppableScanFile(work.File("00001.ip1")));
  std::ofstream(work.File("00002.IP1")) << "";
  EXPECT_EQ(ExistingCaseOfExtension(work.File("00002.ip1")), work.File("00002.IP1"));
  EXPECT_TRUE(platform::MatchesFilePattern("00002.IP1", "*.ip1"));

  // Isoleucine in a sequence written in small letters.
  EXPECT_EQ(CountResidues("mkil").residues, 4);
  EXPECT_EQ(CountResidues("mkil")['I'], 1.0f);
}
