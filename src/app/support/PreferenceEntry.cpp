#include "app/support/PreferenceEntry.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "state/ProgramPaths.h"
#include "ui/Boxes.h"
#include "platform/BoundedFileRead.h"
#include "platform/ReplacingFile.h"

std::optional<std::vector<float>> ReadPreferenceNumbers(const std::string& path) {
  std::string text;
  if (!ReadSettingsFile(path, text)) return std::nullopt;
  std::istringstream in(text);
  std::vector<float> numbers;
  std::string line;
  while (std::getline(in, line)) {
    const char* start = line.c_str();
    char* end = nullptr;
    const float value = std::strtof(start, &end);
    if (end == start) break;
    numbers.push_back(value);
  }
  return numbers;
}

bool WritePreferenceEntry(TXLAWindow&, int index, int value) {
  const std::string path = ProgramPaths.PreferenceFile;
  std::optional<std::vector<float>> numbers = ReadPreferenceNumbers(ReadableCopy(path));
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
