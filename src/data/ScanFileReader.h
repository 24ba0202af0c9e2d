#pragma once
// Reading one radial scan file: the description line, the header line and
// one data line per radial point, with the load-time treatments that the
// reader options ask for (point averaging over a radial distance, removal of
// isolated spikes, the electrophoresis conversion).

#include <string>

#include "data/ScanHeader.h"
#include "numerics/OneBasedArrays.h"

// The largest signal (and third value) a scan may hold, in size: far beyond
// what any detector gives (absorbance of a few OD, a few hundred fringes,
// the counts of a 24-bit converter, 1.7e7), so that a larger one is damage.
inline constexpr float LargestScanSignal = 1e8f;

// Reads the scan at path into header and new one-based arrays of pointCount
// points. third, when given, receives the third column only when one is kept
// (otherwise it stays as it was); stampChecked, when given, receives the
// header's TimeStampChecked. averagingDistance (cm) > 0 merges the points that lie
// within that distance of the first point of their group.
//
// Returns 1, or 0 without a message for a missing argument, a file that cannot
// be opened, an empty file, a missing header line, a type letter other than
// R, I, P, F, W, V, a file that holds no data point, a zero byte anywhere in
// the text, a word of a data point that is not a whole decimal number (sign,
// digits with an optional decimal point, an optional exponent: no
// hexadecimal, inf or nan, nothing after the number), a value that is not a
// finite float, or a fixed-column count below 2; also for a header whose
// values are no number in a sensible range (the cell, rotor speed and column
// code whole numbers) or that is short of a value, a data line that holds
// fewer values than the file's kind has columns, and radii that do not
// increase from point to point (or lie beyond 100 cm). Each refusal of a
// word names its line, the word and the value it stands as; one of a short
// line the value that is missing, where the words tell which.
// A line with a radius beyond 100 cm, at or below 0 cm (not electrophoresis)
// or below the radius of the line before it, or with a value larger in size
// than LargestScanSignal (the signal, or a third value whether kept or not),
// is refused whether or not spikes are filtered (ScanFileProblem names the
// line). So is a line beginning with 0, which ends the data, when lines of
// data follow it (ScanFileProblem names both).
// Every data line of the file becomes one point before averaging and spike
// removal; nothing beyond the end of the text is ever read as a point.
//
// Sets the data-kind flags of ScanReaderOptions to this file's kind.
int ReadScanFile(const std::string& path, ScanHeader* header, int* pointCount,
                 OneBasedArray<float>* radius, OneBasedArray<float>* signal,
                 OneBasedArray<float>* third, bool* stampChecked, float averagingDistance);

// Why the last ReadScanFile of this thread returned 0, in words for the
// user: "could not open the file", "not a scan file", "no data lines",
// "line 12 (\"6.1 abc 0\") holds \"abc\" as its signal, which is not a
// decimal number", "line 12 holds a zero byte ..."; empty after a successful
// read.
const std::string& ScanFileProblem();

// The same for a file read beside the loaded data (a blank, a reference, an
// initial profile): the data-kind flags are put back as they were found, so
// that they go on describing the loaded data.
int ReadAuxiliaryScanFile(const std::string& path, ScanHeader* header, int* pointCount,
                          OneBasedArray<float>* radius, OneBasedArray<float>* signal,
                          OneBasedArray<float>* third, bool* stampChecked, float averagingDistance);
