// The windows take the desktop's colours, light or dark: every text reads on what is behind it
// (a WCAG contrast of 4.5:1 at least) in the palette the platform gives and in a dark one set on
// the application, before the windows are made or while they are up; the coloured texts keep the
// design's colour where it reads and its hue where it does not; and what the windows draw is
// those colours, not colours of their own.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/look.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// WCAG 2's relative luminance and contrast ratio, from 1 (none) to 21 (black on white).
double Luminance(const QColor& colour) {
  const auto linear = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastTest, TheRatioIsWcags) {
  EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(Qt::white, Qt::white), 1.0, 1e-9);
  // WCAG's own examples: #767676 is the lightest grey that reads on white, #777777 is not.
  EXPECT_GE(Contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
  EXPECT_LT(Contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
  EXPECT_NEAR(Contrast(Qt::red, Qt::white), 4.0, 0.01);
}

enum class Scheme { Light, DarkFromTheStart, DarkWhileShown };

// The pairs of palette roles a control's text is drawn with, text over background, as Fusion
// draws each kind: a button's face is its Button colour lightened toward the Window's, a menu's
// the Base lightened. Selected text (HighlightedText on Highlight) is the desktop's own choice
// for every program, as WCAG leaves it, and a disabled control's text is not meant to be read.
struct RolePair {
  QPalette::ColorRole text;
  QPalette::ColorRole background;
};

std::vector<RolePair> RolesOf(const QWidget* control) {
  if (qobject_cast<const QPushButton*>(control) != nullptr) {
    return {{QPalette::ButtonText, QPalette::Button}, {QPalette::ButtonText, QPalette::Window}};
  }
  if (dynamic_cast<const Memo*>(control) != nullptr ||
      qobject_cast<const QLineEdit*>(control) != nullptr ||
      qobject_cast<const QMenu*>(control) != nullptr) {
    return {{QPalette::Text, QPalette::Base}};
  }
  if (qobject_cast<const QMenuBar*>(control) != nullptr) {
    return {{QPalette::ButtonText, QPalette::Window}};
  }
  if (qobject_cast<const QGroupBox*>(control) != nullptr) {
    return {{QPalette::WindowText, QPalette::Window}};
  }
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    if (!label->pixmap().isNull()) return {};  // the banner: a picture of its own
    return {{QPalette::WindowText, QPalette::Window}};
  }
  return {};
}

// A label the window's table gives a colour.
bool IsColoured(const QWidget* control) {
  const auto* form = dynamic_cast<const Form*>(control->window());
  if (form == nullptr) return false;
  for (const ControlRow& row : form->LayoutTable().controls) {
    if (QString::fromStdString(row.name) == control->objectName()) {
      return row.colour != Colour::Default;
    }
  }
  return false;
}

class PaletteTest : public UiTest, public ::testing::WithParamInterface<Scheme> {
 protected:
  void SetUp() override {
    if (GetParam() == Scheme::DarkFromTheStart) QApplication::setPalette(DarkPalette());
    UiTest::SetUp();
    if (GetParam() == Scheme::DarkWhileShown) {
      for (Form* form : application_->Forms()) form->show();
      QCoreApplication::processEvents();
      // The windows take the new colours once the events are handled.
      QApplication::setPalette(DarkPalette());
      QCoreApplication::processEvents();
    }
  }
  void TearDown() override {
    UiTest::TearDown();
    // Back to the platform's palette.
    QApplication::setPalette(QPalette());
  }
  bool Dark() const { return GetParam() != Scheme::Light; }

  // Every control of every window, its menus and a message box.
  std::vector<QWidget*> Controls() const {
    std::vector<QWidget*> controls;
    for (Form* form : application_->Forms()) {
      for (QWidget* control : form->findChildren<QWidget*>()) {
        if (!RolesOf(control).empty()) controls.push_back(control);
      }
    }
    return controls;
  }
};

TEST_P(PaletteTest, TheApplicationsPaletteIsTheDesktops) {
  const QPalette palette = QApplication::palette();
  const QPalette expected = Dark() ? DarkPalette() : QApplication::style()->standardPalette();
  for (const QPalette::ColorRole role :
       {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button,
        QPalette::ButtonText, QPalette::Highlight, QPalette::Dark}) {
    EXPECT_EQ(palette.color(role), expected.color(role)) << role;
  }
}

TEST_P(PaletteTest, EveryTextReadsOnItsBackground) {
  const std::vector<QWidget*> controls = Controls();
  ASSERT_GT(controls.size(), 80u);
  for (QWidget* control : controls) {
    const std::string name = control->window()->objectName().toStdString() + "." +
                             control->objectName().toStdString() + " (" +
                             control->metaObject()->className() + ")";
    for (const RolePair& pair : RolesOf(control)) {
      // The colours are the application's, but for a text the table colours.
      EXPECT_EQ(control->palette().color(pair.background).name(),
                QApplication::palette().color(pair.background).name())
          << name;
      if (control->palette().color(pair.text) != QApplication::palette().color(pair.text)) {
        EXPECT_TRUE(qobject_cast<QLabel*>(control) != nullptr && IsColoured(control)) << name;
      }
      for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = control->palette().color(group, pair.text);
        const QColor background = control->palette().color(group, pair.background);
        EXPECT_GE(Contrast(text, background), kLeastTextContrast)
            << name << ": " << text.name().toStdString() << " on "
            << background.name().toStdString() << " (roles " << pair.text << " on "
            << pair.background << ", group " << group << ")";
      }
    }
  }
  // A message box too.
  const auto box =
      MessageBox::Build(QStringLiteral("Text"), QStringLiteral("Caption"), MessageBox::Icon::None);
  EXPECT_GE(
      Contrast(box->palette().color(QPalette::WindowText), box->palette().color(QPalette::Window)),
      kLeastTextContrast);
}

// The colours of the labels a table colours: the design's where it reads, else its hue, darker
// on a light window and lighter on a dark one.
TEST_P(PaletteTest, ColouredTextsKeepTheirHue) {
  struct Expected {
    Colour colour;
    int hue;
    QColor design;
  } colours[] = {{Colour::Red, 0, QColor(0xFF, 0x00, 0x00)},
                 {Colour::Navy, 240, QColor(0x00, 0x00, 0x80)},
                 {Colour::Maroon, 0, QColor(0x80, 0x00, 0x00)}};
  int coloured = 0;
  for (Form* form : application_->Forms()) {
    for (const ControlRow& row : form->LayoutTable().controls) {
      if (row.colour == Colour::Default) continue;
      SCOPED_TRACE(form->objectName().toStdString() + "." + row.name);
      ++coloured;
      const Expected& expected =
          *std::find_if(std::begin(colours), std::end(colours),
                        [&](const Expected& e) { return e.colour == row.colour; });
      const auto* label = Find<QLabel>(form, row.name.c_str());
      const QColor shown = label->palette().color(QPalette::WindowText);
      // The label is drawn on the application's window colour, and its own palette says so.
      const QColor window = QApplication::palette().color(QPalette::Window);
      EXPECT_EQ(label->palette().color(QPalette::Window), window);
      EXPECT_EQ(shown.hue(), expected.hue) << shown.name().toStdString();
      EXPECT_GE(shown.saturation(), 40) << shown.name().toStdString();
      if (Contrast(expected.design, window) >= kLeastTextContrast) {
        EXPECT_EQ(shown, expected.design);
      } else {
        // Moved no further than it needs to read.
        EXPECT_LT(Contrast(shown, window), kLeastTextContrast + 0.5) << shown.name().toStdString();
        EXPECT_EQ(Luminance(shown) > Luminance(expected.design), Dark())
            << shown.name().toStdString() << " on " << window.name().toStdString();
      }
    }
  }
  EXPECT_GT(coloured, 10);
}

// What the windows draw: the boxes' insides in the palette's Base, the frame's line in its Dark,
// and each text with a pixel that contrasts with what is behind it as the roles do.
TEST_P(PaletteTest, TheWindowsAreDrawnInThePalettesColours) {
  const QPalette palette = QApplication::palette();
  for (Form* form : application_->Forms()) {
    SCOPED_TRACE(form->objectName().toStdString());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QImage picture = form->grab().toImage();
    const auto at = [&](QWidget* control, QPoint point) {
      return QColor(picture.pixel(control->mapTo(form, point)));
    };
    for (Memo* memo : form->findChildren<Memo*>()) {
      QWidget* viewport = memo->viewport();
      EXPECT_EQ(at(viewport, viewport->rect().bottomRight() - QPoint(1, 1)).name(),
                palette.color(QPalette::Base).name())
          << memo->objectName().toStdString();
    }
    for (QGroupBox* group : form->findChildren<QGroupBox*>()) {
      EXPECT_EQ(at(group, QPoint(group->width() / 2, group->height() - 1)).name(),
                palette.color(QPalette::Dark).name());
    }
    for (QLabel* label : form->findChildren<QLabel*>()) {
      if (!label->pixmap().isNull() || label->text().trimmed().isEmpty()) continue;
      const std::string name = label->objectName().toStdString();
      const QColor background = at(label, QPoint(0, 0));
      EXPECT_EQ(background.name(), palette.color(QPalette::Window).name()) << name;
      // The letters' edges are shades between the two colours; their strokes are the text's
      // colour, or within a shade of it.
      double most = 1;
      for (int y = 0; y < label->height(); ++y) {
        for (int x = 0; x < label->width(); ++x) {
          most = std::max(most, Contrast(at(label, QPoint(x, y)), background));
        }
      }
      const double roles = Contrast(label->palette().color(QPalette::WindowText), background);
      EXPECT_GE(most, 0.9 * roles) << name;
      EXPECT_GE(most, 0.9 * kLeastTextContrast) << name;
    }
    form->hide();
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, PaletteTest,
                         ::testing::Values(Scheme::Light, Scheme::DarkFromTheStart,
                                           Scheme::DarkWhileShown),
                         [](const auto& info) {
                           return info.param == Scheme::Light              ? "Light"
                                  : info.param == Scheme::DarkFromTheStart ? "DarkFromTheStart"
                                                                           : "DarkWhileShown";
                         });

}  // namespace
}  // namespace quillnet::ui::testing
