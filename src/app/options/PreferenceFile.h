#pragma once
// Reading and writing every option of the preference file (its lines are
// listed in PreferenceEntry.h).

#include "app/support/PreferenceEntry.h"

class TXLAWindow;

// Applies the file to the options. False when the file is missing or holds
// no number (every option keeps its built-in value and nothing is written).
// In batch mode only the disclaimer entry is applied. Lines missing from an
// older, shorter file take their defaults (asking about two of them) and the
// whole file is written anew.
bool ReadPreferences(TXLAWindow& window);

// Writes all 24 lines from the current options. False, after telling the
// user, when the file cannot be written.
bool WritePreferences(TXLAWindow& window);

// floor((threshold - 1) * 100000 * sign), the time-stamp threshold as the
// file keeps it (a negative sign says the check is off), clamped to
// 0..1000000 in magnitude before its conversion: a damaged value must never
// turn into a code of the other sign, which switches the check at the next
// start.
int TimestampThresholdCodeOf(float threshold, float sign = 1.0f);

// The check marks of every option item, from the current options (for the
// set-up of a new window).
void SetOptionCheckMarks(TXLAWindow& window);
