#pragma once

#include "ui/form_layout.hpp"

// The About box's layout, the same on every toolkit. It was made at 120 pixels per inch; the
// program's pixels are those of a 96-dpi screen, so every figure is taken at four fifths.

namespace kerno::about_box_layout {

using form_layout::Box;

// Rounded to the nearest pixel, halves away from zero.
constexpr int From120Dpi(int pixels) { return (pixels * 96 + 60) / 120; }
constexpr Box From120Dpi(Box box) {
  return {From120Dpi(box.left), From120Dpi(box.top), From120Dpi(box.width), From120Dpi(box.height)};
}

struct LabelLayout {
  Box place;
  const char* caption;
};

inline constexpr char kCaption[] = "About";
inline constexpr int kClientWidth = From120Dpi(367);
inline constexpr int kClientHeight = From120Dpi(268);
inline constexpr char kFontName[] = "MS Sans Serif";
inline constexpr int kFontPixelHeight = From120Dpi(14);

// A lowered bevel; the image and the labels are placed within it.
inline constexpr Box kPanel1 = From120Dpi(Box{10, 10, 346, 198});
// No picture: an empty area.
inline constexpr Box kProgramIcon = From120Dpi(Box{10, 10, 80, 70});
inline constexpr LabelLayout kProductName{From120Dpi(Box{108, 20, 86, 16}), "Product Name"};
inline constexpr LabelLayout kVersion{From120Dpi(Box{108, 49, 46, 16}), "Version"};
inline constexpr LabelLayout kCopyright{From120Dpi(Box{10, 98, 57, 16}), "Copyright"};
// Word wrap on.
inline constexpr LabelLayout kComments{From120Dpi(Box{10, 128, 64, 16}), "Comments"};
// The default button, after the panel in tab order.
inline constexpr LabelLayout kOKButton{From120Dpi(Box{148, 219, 80, 41}), "OK"};

}  // namespace kerno::about_box_layout
