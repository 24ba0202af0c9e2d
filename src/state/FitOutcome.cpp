/*
 * Creates both fit records, starting with no fit run and no end kept.
 */
#include "state/FitOutcome.h"

FitOutcomeRecord FitOutcome;
EndDiscretizationRecord EndDiscretization;
