#pragma once
// The calculators' input dialog: one form with a labelled number field per
// input, filled with the defaults. OK is refused (the field named, the
// entries kept) until every field holds a number; Cancel ends the command.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TXLAWindow;

// A field that takes a whole number (a count, an index): OK is refused, the
// entry and the range named, while its floor lies outside [fewest, most].
struct WholeRange {
  int fewest = 0;
  int most = 0;
};

struct NumberField {
  NumberField(std::string text, float start) : prompt(std::move(text)), value(start) {}
  NumberField(std::string text, float start, WholeRange range)
      : prompt(std::move(text)), value(start), whole(range) {}
  std::string prompt;
  float value = 0;  // in: the default; out: the entry
  std::optional<WholeRange> whole;
};

// The whole number of a field with a range, as OK accepted it.
int WholeOf(const NumberField& field);

// True on OK with every value entered; false on Cancel (values unchanged).
bool AskNumbers(TXLAWindow& window, const std::string& caption, std::vector<NumberField>& fields);
// One field.
bool AskNumber(TXLAWindow& window, const std::string& caption, const std::string& prompt,
               float& value);

// printf into a string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
