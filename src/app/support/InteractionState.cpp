/*
 * Defines the program-wide interaction records and resets them by assigning fresh ones, so the
 * initial values stand only in the header.
 */
#include "app/support/InteractionState.h"

#include "ui/MouseFlick.h"

LineMoveStateRecord LineMoveState;
RubberBandRecord RubberBand;
RangeSelectionRecord RangeSelection;
HoverStateRecord HoverState;
MouseSlidingRecord MouseSliding;
bool KeyInterruptFlag = false;

void ResetInteractionState() {
  LineMoveState = LineMoveStateRecord{};
  RubberBand = RubberBandRecord{};
  RangeSelection = RangeSelectionRecord{};
  HoverState = HoverStateRecord{};
  MouseSliding = MouseSlidingRecord{};
  // This switch lies outside the records above and needs its own line.
  MouseFlickSettings.SlidingOff = true;
  KeyInterruptFlag = false;
}
