#include "state/FitOutcome.h"

FitOutcomeRecord FitOutcome;
