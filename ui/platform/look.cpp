#include "platform/look.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace quillnet::ui {
namespace {

// The line is the palette's Dark, which a light palette makes the grey of the design.
constexpr char kGroupBoxStyle[] =
    "QGroupBox { border: 1px solid palette(dark); margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    " left: 8px; padding: 0px 2px; }";

QColor DesignColour(Colour colour) {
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
  return QColor();
}

// WCAG's relative luminance of an sRGB colour, and the contrast of two colours from 1 to 21.
double Luminance(const QColor& colour) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
         0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

// Runs what the look does for a widget now and again whenever the application's palette
// changes. Qt tells the application first, with QApplication::palette() already the new one,
// then the windows, which hand the new colours down to the controls that lie in them, except to
// a control with a style sheet and what lies in it: those keep the old colours until their style
// sheet is set again.
class PaletteFollowers : public QObject {
 public:
  static void Follow(QWidget* widget, std::function<void(QWidget*)> apply) {
    apply(widget);
    // One for the application, made with it and gone with it.
    static QPointer<PaletteFollowers> followers;
    if (followers.isNull()) {
      followers = new PaletteFollowers;
      qApp->installEventFilter(followers);
    }
    followers->Drop();
    followers->followed_.push_back({widget, std::move(apply)});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != qApp || event->type() != QEvent::ApplicationPaletteChange) return false;
    Drop();
    for (const Followed& f : followed_) f.apply(f.widget);
    return false;
  }

 private:
  PaletteFollowers() : QObject(qApp) {}

  // Forgets the widgets deleted since.
  void Drop() {
    std::erase_if(followed_, [](const Followed& f) { return f.widget.isNull(); });
  }

  struct Followed {
    QPointer<QWidget> widget;
    std::function<void(QWidget*)> apply;
  };
  std::vector<Followed> followed_;
};

// Fusion, with the menu bar reached from the keyboard: Alt alone selects its first menu, as on
// the design's platform; the access keys of the menus are underlined while Alt is held and while
// the menus are used from the keyboard after it, as on every desktop that hides them otherwise.
class Style : public QProxyStyle {
 public:
  Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    if (hint == SH_UnderlineShortcut) return ShowsAccessKeys() ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

 protected:
  // Watches the whole program's keys and clicks (the style filters the application's events).
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt) {
          SetCues(true, true);
        } else if (!(key->modifiers() & Qt::AltModifier)) {
          // A release of Alt that went to another program.
          SetCues(false, keyboard_);
        }
        break;
      }
      case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) SetCues(false, keyboard_);
        break;
      case QEvent::MouseButtonPress:
        SetCues(alt_held_, false);
        break;
      case QEvent::ApplicationDeactivate:
        SetCues(false, false);
        break;
      default:
        break;
    }
    return QProxyStyle::eventFilter(watched, event);
  }

 private:
  // A menu of the program is open, or a menu bar has one selected.
  static bool MenusInUse() {
    if (qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr) return true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      for (const QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->activeAction() != nullptr) return true;
      }
    }
    return false;
  }

  bool ShowsAccessKeys() const { return alt_held_ || (keyboard_ && MenusInUse()); }

  void SetCues(bool alt_held, bool keyboard) {
    const bool before = ShowsAccessKeys();
    alt_held_ = alt_held;
    keyboard_ = keyboard;
    if (ShowsAccessKeys() == before) return;
    for (QWidget* widget : QApplication::allWidgets()) {
      if (qobject_cast<QMenuBar*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr) {
        widget->update();
      }
    }
  }

  bool alt_held_ = false;
  bool keyboard_ = false;  // the menus were reached from the keyboard since the last click
};

}  // namespace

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

QColor TextColour(Colour colour, const QPalette& palette) {
  const QColor text = palette.color(QPalette::WindowText);
  if (colour == Colour::Default) return text;
  const QColor window = palette.color(QPalette::Window);
  const QColor design = DesignColour(colour);
  // The least move toward the text colour that reads; the text colour itself where none does.
  constexpr int kSteps = 64;
  for (int step = 0; step <= kSteps; ++step) {
    const QColor mixed = Mix(design, text, static_cast<double>(step) / kSteps);
    if (Contrast(mixed, window) >= kLeastTextContrast) return mixed;
  }
  return text;
}

void ShowInColour(QWidget* widget, Colour colour) {
  PaletteFollowers::Follow(widget, [colour](QWidget* coloured) {
    // The whole of the application's palette but for the one colour, as the window's own colours
    // reach it only after this.
    QPalette palette = QApplication::palette(coloured);
    palette.setColor(QPalette::WindowText, TextColour(colour, palette));
    coloured->setPalette(palette);
  });
}

void StyleGroupBox(QGroupBox* group_box) {
  // A style sheet takes the palette's colours when it is set, so it is set again for a new one.
  PaletteFollowers::Follow(
      group_box, [](QWidget* box) { box->setStyleSheet(QString::fromLatin1(kGroupBoxStyle)); });
}

void ApplyLook() {
  auto* style = new Style;
  QApplication::setStyle(style);
  qApp->installEventFilter(style);
  QApplication::setFont(FormFont());
}

QPalette DarkPalette() {
  const QColor window(0x35, 0x35, 0x35);
  const QColor base(0x24, 0x24, 0x24);
  const QColor text(0xEE, 0xEE, 0xEE);
  const QColor disabled_text(0x80, 0x80, 0x80);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(0xFF, 0x6E, 0x6E));
  palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
  palette.setColor(QPalette::Mid, QColor(0x2B, 0x2B, 0x2B));
  palette.setColor(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
  palette.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
  palette.setColor(QPalette::Highlight, QColor(0x1F, 0x6F, 0xC5));
  palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
  palette.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
  palette.setColor(QPalette::LinkVisited, QColor(0xC0, 0x9C, 0xFF));
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Disabled, role, disabled_text);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, window);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
  return palette;
}

}  // namespace quillnet::ui
