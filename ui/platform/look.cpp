#include "platform/look.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>

namespace quillnet::ui {

const char kGroupBoxStyle[] =
    "QGroupBox { border: 1px solid #a0a0a0; margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    " left: 8px; padding: 0px 2px; }";

QFont FormFont(int pixel_size) {
  QFont font;
  font.setFamilies(QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("FreeSans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_size);
  font.setStretch(kFormFontStretch);
  // Every attribute is set, so that none comes from a font the desktop theme sets later.
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setCapitalization(QFont::MixedCase);
  font.setLetterSpacing(QFont::PercentageSpacing, 100);
  font.setWordSpacing(0);
  return font;
}

QColor ToQColor(Colour colour) {
  switch (colour) {
    case Colour::Red:
      return QColor(0xFF, 0x00, 0x00);
    case Colour::Navy:
      return QColor(0x00, 0x00, 0x80);
    case Colour::Maroon:
      return QColor(0x80, 0x00, 0x00);
    case Colour::Default:
      break;
  }
  return QApplication::palette().color(QPalette::WindowText);
}

namespace {

// Fusion, with the menu bar reached from the keyboard: Alt alone selects its first menu, as on
// the design's platform.
class Style : public QProxyStyle {
 public:
  Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

void ApplyLook() {
  QApplication::setStyle(new Style);
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(FormFont());
}

}  // namespace quillnet::ui
