/*
 * Defines the single program-wide realtime record, which starts out inactive.
 */
#include "app/support/RealtimeState.h"

RealtimeStateRecord RealtimeState;
