#pragma once

namespace kerno {

// The states that the controller gives the window's controls, in words that no toolkit owns.

enum TFormBorderStyle {
  bsNone,      // no border and no title bar
  bsSingle,    // a title bar and a border that cannot be dragged: the size is fixed
  bsSizeable,  // a title bar and a border that resizes the window
};

enum TToggleSwitchState { tssOff, tssOn };

// The brush of an indicator circle: the idle colour (the platform's caption-text colour of an
// inactive window), pure green for a check that passed, pure red for the one that failed.
enum class IndicatorColour { Idle, Lime, Red };

}  // namespace kerno
