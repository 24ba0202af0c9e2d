/*
 * Defines the two program-wide option records, starting with their in-class defaults.
 */
#include "app/support/ProgramOptions.h"

ProgramOptionsRecord ProgramOptions;
PreferenceLinksRecord PreferenceLinks;
