#pragma once
// Every key a batch parameter file may hold, the kind of its value and, for
// a choice, the values it takes. The reader, its checks and the test of the
// reference document (docs/batch-reference.md) share this one table, so a
// key the reader learns is a key the checks and the document know.
//
// Letter case: keys and the words of a choice (TRUE, FALSE, cofs, Tikhonov,
// ...) are matched without regard to case, and the blanks around a word are
// ignored; "<model> COFS </model>" asks for what "<Model>cofs</Model>" asks.
// Paths, the channel and the pass-through text are kept as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class BatchValueKind { Path, Text, Integer, Real, Boolean, Choice };

struct BatchKeyInfo {
  // As the reference writes it; the numbered scan paths are the one entry
  // "ScanFilePath<n>" (ScanFilePath1, ScanFilePath2, ...).
  std::string name;
  BatchValueKind kind;
  // The accepted words of a choice or a switch, spelt as the report writes
  // them.
  std::vector<std::string> choices;
};

// The keys in the order the reader looks them up.
const std::vector<BatchKeyInfo>& BatchKeyTable();

// The entry that a tag's name stands for, letter case ignored; nullptr for
// an unknown name. number receives n of "ScanFilePath<n>" (0 otherwise).
const BatchKeyInfo* FindBatchKey(std::string_view name, int* number = nullptr);

// The known key nearest to an unknown name (fewest letters to change,
// letter case ignored), for the refusal's hint.
std::string NearestBatchKey(std::string_view name);

// The accepted word that value stands for (letter case and surrounding
// blanks ignored) in its own spelling; nothing when it is none of them.
std::optional<std::string> AcceptedChoice(const BatchKeyInfo& key, std::string_view value);

// "a, b or c": the accepted words for a refusal.
std::string AcceptedChoicesText(const BatchKeyInfo& key);
