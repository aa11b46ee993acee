/*
 * Puts each window in ListedWindows() through the same checks of size, fit and control names, once
 * as built and once after ApplyAThemesFonts(). The suite's parameter pairs a window's index with
 * that choice of fonts: SetUp() applies the fonts and form() looks the window up at each call.
 * Expected sizes and names come from the window's own LayoutTable(), so a window added to the list
 * is covered without a new test. A separate test checks the font from FormFont().
 */
#include <QAbstractButton>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QRawFont>
#include <QScreen>
#include <cstddef>
#include <string>
#include <tuple>

#include "platform/look.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Each listed window, as built and again after a desktop theme changed the application's fonts.
class WindowLookTest : public UiTest,
                       public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (std::get<1>(GetParam())) ApplyAThemesFonts();
  }
  Form* form() const { return ListedWindows().at(std::get<0>(GetParam())).get(windows_); }
};

// Each window opens at its table's size; the main window can then be made larger, and no
// smaller, the others not at all.
TEST_P(WindowLookTest, OpensAtItsTablesSizeCentredOnTheScreen) {
  Form* window = form();
  window->show();
  const FormLayout& layout = window->LayoutTable();
  EXPECT_EQ(window->ClientArea()->size(), QSize(layout.client_width, layout.client_height));
  EXPECT_EQ(window->size(), window->minimumSize());
  const bool grows = window == application_->MainForm();
  EXPECT_EQ(layout.Grows(), grows);
  // QWIDGETSIZE_MAX is Qt's value for no upper limit, while equal minimum and maximum sizes fix a
  // window.
  if (grows) {
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  } else {
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
  }
  const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // QRect::center() rounds to whole pixels: a frame 346 wide at x 0 spans 0 to 345 and gives 172,
  // not 172.5. One pixel of difference is allowed, across and down together.
  EXPECT_LE((window->frameGeometry().center() - screen_centre).manhattanLength(), 1);
}

// Every caption fits its control and no label runs into another control.
TEST_P(WindowLookTest, NothingIsClipped) {
  for (QLabel* label : form()->ClientArea()->findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) continue;
    const std::string name = label->objectName().toStdString();
    QWidget* parent = label->parentWidget();
    EXPECT_TRUE(parent->rect().contains(label->geometry())) << name;
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
    // Direct children share their parent's coordinates, so their geometries can be compared as
    // they are.
    for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (sibling == label) continue;
      EXPECT_FALSE(sibling->geometry().intersects(label->geometry()))
          << name << " runs into " << sibling->objectName().toStdString();
    }
  }
  for (auto* button : form()->ClientArea()->findChildren<QAbstractButton*>()) {
    // In a button 75 wide, a caption of 67 pixels just passes (67 + 8 = 75) and one of 68 fails.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
        << button->objectName().toStdString();
  }
  // Qt may put off a hidden widget's resize events until it is shown, so the viewports are
  // measured afterwards.
  form()->show();
  for (Memo* memo : form()->ClientArea()->findChildren<Memo*>()) {
    EXPECT_GE(memo->viewport()->height(), memo->fontMetrics().height())
        << memo->objectName().toStdString();
  }
}

TEST_P(WindowLookTest, EveryNamedControlIsFoundByItsName) {
  const FormLayout& layout = form()->LayoutTable();
  for (const ControlRow& control : layout.controls) {
    if (control.name.empty()) continue;
    const QString name = QString::fromStdString(control.name);
    EXPECT_NE(form()->findChild<QWidget*>(name), nullptr) << control.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllWindows, WindowLookTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, ListedWindows().size()), ::testing::Bool()),
    [](const auto& info) {
      return ListedWindows().at(std::get<0>(info.param)).object_name +
             std::string(std::get<1>(info.param) ? "_ThemeFonts" : "");
    });

TEST(FontTest, TheFormFontIsElevenPixelSansWithControlPictures) {
  const QFont font = FormFont();
  EXPECT_EQ(font.pixelSize(), 11);
  // QFontInfo tells which font was really matched; QFont alone would repeat the family asked for.
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
  ASSERT_TRUE(font.families().contains(QStringLiteral("FreeSans")));
  const QRawFont fallback = QRawFont::fromFont(QFont(QStringLiteral("FreeSans")));
  EXPECT_EQ(fallback.familyName(), QStringLiteral("FreeSans"));
  EXPECT_TRUE(fallback.supportsCharacter(0x2400u));
  EXPECT_TRUE(fallback.supportsCharacter(0x241Fu));
}

}  // namespace
}  // namespace quillnet::ui::testing
