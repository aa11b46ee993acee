#pragma once

#include <QColor>
#include <QFont>

namespace quillnet::ui {

// Every window's font: an 8-point sans-serif at 96 dots per inch, that is 11 pixels high.
inline constexpr int kFormFontPixelSize = 11;
inline constexpr int kFormFontStretch = 95;

// Liberation Sans at 11 pixels, narrowed to 95 per cent so that every caption takes no more room
// than the windows were laid out for, with FreeSans behind it for the characters Liberation Sans
// lacks (the control pictures that show control bytes).
QFont FormFont(int pixel_size = kFormFontPixelSize);

// The colours a layout may give a control's text.
enum class Colour { Default, Red, Navy, Maroon };

QColor ToQColor(Colour colour);

// The look of a captioned frame: a thin line that runs through the middle of its caption.
extern const char kGroupBoxStyle[];

// Sets the style, palette and font of the whole program.
void ApplyLook();

}  // namespace quillnet::ui
