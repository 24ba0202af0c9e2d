#include "app/support/PreferenceEntry.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "numerics/NumberLines.h"
#include "platform/BoundedFileRead.h"
#include "platform/Platform.h"
#include "platform/ReplacingFile.h"
#include "state/ProgramPaths.h"
#include "ui/Boxes.h"

namespace {

// The numbers of the file, the first word of each line read whole; reading
// ends at the first line without one. damage names that line and its word
// when it stands among the entries and is not one of the blank lines that
// may end the file; else it is left empty.
std::optional<std::vector<float>> ReadNumbers(const std::string& path, std::string& damage) {
  damage.clear();
  std::string text;
  if (!ReadSettingsFile(path, text)) return std::nullopt;
  std::vector<float> numbers;
  NumberTextLines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::vector<std::string_view> words = LineWords(line);
    double value = 0.0;
    if (!words.empty() && WholeDecimalOrNonFiniteWord(words[0], value)) {
      // Beyond the float range a value is the infinity of its sign, which
      // the readers of the entries clamp like a written "inf".
      numbers.push_back(value > FLT_MAX    ? HUGE_VALF
                        : value < -FLT_MAX ? -HUGE_VALF
                                           : static_cast<float>(value));
      continue;
    }
    if (lines.Number() > kPreferenceLineCount) break;
    if (words.empty()) {
      // Blank lines at the end are no damage: the file just ends there.
      bool textFollows = false;
      for (std::string_view rest; !textFollows && lines.Next(rest);)
        textFollows = !LineWords(rest).empty();
      if (!textFollows) break;
      damage = "line " + std::to_string(numbers.size() + 1) + " is blank";
      break;
    }
    damage = LineWordProblem(lines.Number(), words[0], "which is not a number");
    break;
  }
  return numbers;
}

void TellDamage(const std::string& path, const std::string& damage, const std::string& outcome) {
  platform::Current().ShowMessageBox(
      {nullptr, "the preference file " + path + " is damaged: " + damage + "; " + outcome,
       "PREFERENCES", platform::BoxIcon::Warning, platform::BoxButtons::Ok});
}

}  // namespace

std::optional<std::vector<float>> ReadPreferenceNumbers(const std::string& path) {
  std::string damage;
  std::optional<std::vector<float>> numbers = ReadNumbers(path, damage);
  if (!damage.empty())
    TellDamage(path, damage,
               "the settings from line " + std::to_string(numbers->size() + 1) +
                   " on are not read from it");
  return numbers;
}

bool WritePreferenceEntry(TXLAWindow&, int index, int value) {
  const std::string path = ProgramPaths.PreferenceFile;
  std::string damage;
  std::optional<std::vector<float>> numbers = ReadNumbers(ReadableCopy(path), damage);
  // Writing back the numbers before a damaged line would cut every entry
  // after it from the file.
  if (!damage.empty()) {
    TellDamage(path, damage, "the setting is not saved");
    return false;
  }
  if (index < 0 || !numbers || numbers->size() < static_cast<std::size_t>(index) + 1) return false;
  (*numbers)[static_cast<std::size_t>(index)] = static_cast<float>(value);
  std::string out;
  for (float number : *numbers) {
    char text[64];
    std::snprintf(text, sizeof text, "%f\n", static_cast<double>(number));
    out += text;
  }
  std::string why;
  if (!platform::WriteFileReplacing(path, out, false, &why)) {
    ErrorBox("\nAttention: could not open " + path + " (" + why + ")");
    return false;
  }
  return true;
}
