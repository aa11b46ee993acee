// The main window made larger than its table: the message and its result share the height it
// grows by, every box and frame across it takes the width, the buttons keep their size and go
// with the edge beside them, and nothing is clipped or runs into anything else at any size.

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <map>
#include <string>

#include "forms/main_window.h"
#include "platform/control_builder.h"
#include "platform/layout_table.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

struct Growth {
  const char* name;
  int width;  // pixels added to the client area's width and height
  int height;
};

// Odd and even sizes (a share of an odd number of pixels rounds), one way at a time and both,
// and a window filling a large screen.
constexpr Growth kGrowths[] = {
    {"none", 0, 0},    {"one_pixel", 1, 1}, {"odd_width", 37, 0}, {"odd_height", 0, 37},
    {"wider", 300, 0}, {"taller", 0, 300},  {"both", 301, 257},   {"large_screen", 1382, 595},
};

class MainWindowGrowsTest : public UiTest, public ::testing::WithParamInterface<Growth> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = windows_.Get<MainWindow>();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_));
    opening_ = main_->size();
    const Growth& growth = GetParam();
    main_->resize(opening_ + QSize(growth.width, growth.height));
    QCoreApplication::processEvents();
  }

  const ControlRow& Row(const QWidget* control) const {
    for (const ControlRow& row : main_->LayoutTable().controls) {
      if (QString::fromStdString(row.name) == control->objectName()) return row;
    }
    throw std::logic_error("no row for " + control->objectName().toStdString());
  }
  QRect TableGeometry(const QWidget* control) const {
    const ControlRow& row = Row(control);
    return QRect(row.left, row.top, row.width, row.height);
  }
  template <class T>
  T* Control(const char* name) const {
    return Find<T>(main_, name);
  }

  MainWindow* main_ = nullptr;
  QSize opening_;
};

TEST_P(MainWindowGrowsTest, TheClientAreaTakesWhatTheWindowGrowsBy) {
  const FormLayout& layout = main_->LayoutTable();
  const Growth& growth = GetParam();
  EXPECT_EQ(main_->size(), opening_ + QSize(growth.width, growth.height));
  EXPECT_EQ(main_->ClientArea()->size(),
            QSize(layout.client_width + growth.width, layout.client_height + growth.height));
  // The menu bar spans the window.
  EXPECT_EQ(main_->findChild<QMenuBar*>()->width(), main_->width());
}

// The message and its result share the height; the boxes across the window take the width;
// the two names share their row.
TEST_P(MainWindowGrowsTest, TheBoxesShareWhatTheWindowGrowsBy) {
  const Growth& growth = GetParam();
  const int half_height = static_cast<int>(std::lround(growth.height / 2.0));
  auto* input = Control<Memo>("InputBox");
  auto* output = Control<Memo>("OutputBox");
  EXPECT_EQ(input->height(), TableGeometry(input).height() + half_height);
  EXPECT_EQ(output->height(), TableGeometry(output).height() + growth.height - half_height);
  // The gap between them stays.
  EXPECT_EQ(output->y() - input->geometry().bottom(),
            TableGeometry(output).y() - TableGeometry(input).bottom());
  for (const char* across : {"GroupBox1", "UserPublicKey", "RemotePublicKey", "StatusInformation",
                             "InputBox", "OutputBox"}) {
    SCOPED_TRACE(across);
    auto* control = Control<QWidget>(across);
    EXPECT_EQ(control->width(), TableGeometry(control).width() + growth.width);
    EXPECT_EQ(control->x(), TableGeometry(control).x());
  }
  auto* user_name = Control<Memo>("UserName");
  auto* remote_name = Control<Memo>("RemoteName");
  EXPECT_EQ(user_name->width() + remote_name->width(),
            TableGeometry(user_name).width() + TableGeometry(remote_name).width() + growth.width);
  EXPECT_LE(std::abs((user_name->width() - TableGeometry(user_name).width()) -
                     (remote_name->width() - TableGeometry(remote_name).width())),
            1);
  // The label of the second name stays beside it.
  auto* remote_label = Control<QLabel>("Label3");
  EXPECT_EQ(remote_name->x() - remote_label->x(),
            TableGeometry(remote_name).x() - Row(remote_label).left);
}

// Every button keeps its size and goes with the right edge; those beside the message and the
// result go down with the top of the result.
TEST_P(MainWindowGrowsTest, TheButtonsKeepTheirSizeAndGoWithTheirEdge) {
  const Growth& growth = GetParam();
  const int half_height = static_cast<int>(std::lround(growth.height / 2.0));
  const std::map<std::string, int> down_by = {{"CopyKeyButton", 0},
                                              {"EncryptButton", half_height},
                                              {"DecryptButton", half_height},
                                              {"CopyOutputButton", half_height}};
  const auto buttons = main_->ClientArea()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), static_cast<qsizetype>(down_by.size()));
  for (const QPushButton* button : buttons) {
    const std::string name = button->objectName().toStdString();
    SCOPED_TRACE(name);
    const QRect table = TableGeometry(button);
    EXPECT_EQ(button->size(), table.size());
    EXPECT_EQ(button->pos(), table.topLeft() + QPoint(growth.width, down_by.at(name)));
  }
  // Each Copy button stays at the right of its box, level with its top.
  for (const auto& [button, box] :
       {std::pair("CopyOutputButton", "OutputBox"), std::pair("CopyKeyButton", "UserPublicKey")}) {
    SCOPED_TRACE(button);
    const QRect b = Control<QPushButton>(button)->geometry();
    const QRect x = Control<Memo>(box)->geometry();
    EXPECT_GT(b.left(), x.right());
    EXPECT_EQ(b.left() - x.right(), TableGeometry(Control<QPushButton>(button)).left() -
                                        TableGeometry(Control<Memo>(box)).right());
    EXPECT_LE(std::abs(b.top() - x.top()), 1);
  }
}

// No control leaves the one it lies in, none runs into another, no caption is cut, and each box
// shows at least a line.
TEST_P(MainWindowGrowsTest, NothingIsClippedOrCovered) {
  for (QWidget* container :
       {main_->ClientArea(), static_cast<QWidget*>(Control<QGroupBox>("GroupBox1"))}) {
    const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children) {
      const std::string name = child->objectName().toStdString();
      EXPECT_TRUE(container->rect().contains(child->geometry())) << name;
      for (const QWidget* other : children) {
        if (other == child) continue;
        EXPECT_FALSE(child->geometry().intersects(other->geometry()))
            << name << " runs into " << other->objectName().toStdString();
      }
    }
  }
  for (const QLabel* label : main_->ClientArea()->findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) continue;
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->objectName().toStdString();
  }
  for (const QPushButton* button : main_->ClientArea()->findChildren<QPushButton*>()) {
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
        << button->objectName().toStdString();
  }
  for (const Memo* memo : main_->ClientArea()->findChildren<Memo*>()) {
    EXPECT_GE(memo->viewport()->height(), memo->fontMetrics().height())
        << memo->objectName().toStdString();
    EXPECT_GE(memo->width(), TableGeometry(memo).width()) << memo->objectName().toStdString();
  }
}

// Made smaller again, every control is back where the table puts it, at its size.
TEST_P(MainWindowGrowsTest, BackAtItsOpeningSizeEveryControlIsWhereTheTablePutsIt) {
  main_->resize(opening_);
  QCoreApplication::processEvents();
  for (const ControlRow& row : main_->LayoutTable().controls) {
    if (row.name.empty()) continue;
    SCOPED_TRACE(row.name);
    const QWidget* control = Control<QWidget>(row.name.c_str());
    EXPECT_EQ(control->pos(), QPoint(row.left, row.top));
    if (row.kind != ControlKind::Label) {
      EXPECT_EQ(control->size(), QSize(row.width, row.height));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MainWindowGrowsTest, ::testing::ValuesIn(kGrowths),
                         [](const auto& info) { return std::string(info.param.name); });

using WindowSizeTest = UiTest;

// The main window is no smaller than its table, and a window that does not grow cannot be
// made larger.
TEST_F(WindowSizeTest, NoWindowGetsSmallerThanItsTableOrAFixedOneLarger) {
  for (Form* form : application_->Forms()) {
    SCOPED_TRACE(form->objectName().toStdString());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QSize opening = form->size();
    form->resize(opening - QSize(40, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), opening);
    form->resize(opening + QSize(40, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), form->LayoutTable().Grows() ? opening + QSize(40, 30) : opening);
    form->hide();
  }
}

// Shown again, the main window keeps the size the user gave it.
TEST_F(WindowSizeTest, TheMainWindowKeepsItsSizeWhenShownAgain) {
  MainWindow* main = windows_.Get<MainWindow>();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  const QSize larger = main->size() + QSize(120, 80);
  main->resize(larger);
  main->hide();
  main->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(main->size(), larger);
}

// A row that would cut its control or shrink it is a programming error.
TEST(FollowTest, ARowThatWouldShrinkItsControlIsRefused) {
  struct Case {
    const char* what;
    ControlKind kind;
    Follow follow;
  } cases[] = {
      {"right edge behind the left", ControlKind::Memo, {.left = 1, .right = 0.5}},
      {"bottom edge behind the top", ControlKind::Memo, {.top = 1, .bottom = 0}},
      {"a share past the whole", ControlKind::Button, {.right = 1.5}},
      {"a share below nothing", ControlKind::Button, {.left = -0.5}},
      {"a label stretched", ControlKind::Label, {.right = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget client;
    const std::vector<ControlRow> rows = {
        Control(c.kind, "Bad", "Bad").At(4, 4).Size(40, 20).Follows(c.follow)};
    EXPECT_THROW(BuildControls(&client, rows), std::logic_error);
  }
}

}  // namespace
}  // namespace quillnet::ui::testing
