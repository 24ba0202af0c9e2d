#pragma once
// The preference file "taluvoparams.ini" in the installation folder: 24
// lines, one number each, read once while the main window is constructed and
// written back whole or one entry at a time when the user changes an option
// and agrees to keep it.
//
//   1 disclaimer agreed          13 optimiser (1 simplex, 2 annealing, 3 LM)
//   2 radial step of the grid    14 suppress baseline correlation (max ent)
//   3-6 live plot updates        15 threads for Lamm equations
//   7 sounds                     16 least time between live updates, s
//   8 scan colours from time     17 DLS data as g(2)-1
//   9 help-wizard messages       18 check time stamps (the sign) and
//  10 regularisation (1-4)       19 their threshold, (t - 1) * 100000
//  11 integration ranges file    20 error propagation to sw
//  12 threads (0: single)        21-23 spike filter and its two levels
//                                24 flag too strong gradients
//
// This part knows only the file's numbers, so that any option command can
// keep one entry; reading and writing every option is PreferenceFile.h.

#include <optional>
#include <string>
#include <vector>

class TXLAWindow;

inline constexpr int kPreferenceLineCount = 24;

// The numbers of the file, one from the first word of each line (what follows
// on the line is ignored); the first line without a number ends the reading.
// The word is read whole: "2.5x" or the decimal comma "2,5" is no number
// (read by its leading digits they gave 2.5 and 2), while "inf" and "nan",
// which "%f" writes, are taken, and the entries' readers clamp them. When
// the reading ends at such a word, or at a blank line that text follows,
// within the 24 entries, a box names the file, the line and the word.
// Nothing when the file cannot be opened.
std::optional<std::vector<float>> ReadPreferenceNumbers(const std::string& path);

// Sets entry index + 1 (index from 0) to value and rewrites the file, every
// line as "%f". False, with nothing changed, when the file is missing or
// shorter than that, or cannot be written; also, after a box naming the line
// and the word, when a line the reading ends at is damaged, since the
// numbers before it alone would be written back.
bool WritePreferenceEntry(TXLAWindow& window, int index, int value);
