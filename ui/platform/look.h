#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QGroupBox;
class QWidget;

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

// The least contrast a text has with what is behind it: WCAG's level AA for text, 4.5 to 1.
inline constexpr double kLeastTextContrast = 4.5;

// The colour a text of `colour` is drawn in on the window colour of `palette`: the design's
// colour where it stands out from the window by kLeastTextContrast, else that colour moved toward
// the palette's own text colour (darker on a light window, lighter on a dark one) until it does;
// the palette's text colour for Colour::Default.
QColor TextColour(Colour colour, const QPalette& palette);

// Draws the text of `widget` in TextColour(colour, ...) of the application's palette, now and
// again whenever that palette changes.
void ShowInColour(QWidget* widget, Colour colour);

// Gives a captioned frame its look: a thin line in the palette's Dark that runs through the
// middle of its caption; again whenever the application's palette changes.
void StyleGroupBox(QGroupBox* group_box);

// Sets the style and font of the whole program. The colours are the desktop's: the application's
// palette as the platform gives it.
void ApplyLook();

// A dark palette, as a dark desktop theme gives the program's style, for the pictures of the
// windows in dark and the tests of their colours.
QPalette DarkPalette();

}  // namespace quillnet::ui
