#pragma once
// The ASCII export of an ALV correlator ("ALV-5000/E-WIN Data",
// "ALV-7004/USB"): a header of "key : value" lines, the data block of lags
// in ms with one or more correlation columns, then the count rates.
//
// Which correlation column is the measurement: the first after the lag,
// with the count rate MeanCR0, in every export whose first column holds a
// correlation (one column, the cross modes, the dual modes, an input named
// CH1 by an ALV-5000). Only where that column holds 0 on every line, and
// exactly one autocorrelation channel CH1 to CH3 that the Mode line names
// holds a correlation in its own column (column 2 + its number, the
// unused channels' columns beside it written as 0), is that channel read,
// with its own count rate. Anything else is refused, saying what the
// export holds and how to convert it.

#include <string>

#include "tools/DlsMeasurement.h"

// Parses the export (no file written): true with the measurement, or false
// with the reason, which names the line and the word where one is at fault.
bool ParseAlv(const std::string& text, DlsMeasurement& m, std::string& reason);
