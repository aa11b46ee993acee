// Copy in one press: the whole output, or the whole key, goes to the clipboard, and the Status
// line says so; an empty box leaves the clipboard as it was.

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QString>

#include "forms/main_window.h"
#include "platform/memo.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Each test fills a box of the main window, clicks a copy button through the fixture's helpers,
// then compares the system clipboard and the Status line with what it expects. The clipboard is
// shared by the whole process, so SetUp puts a known text there before each test. The rows of a
// table run in one window without a reset between them.
class CopyTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = windows_.Get<MainWindow>();
    // Differs from every text the tests copy, so a press that copies nothing cannot pass for one
    // that does.
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there"));
  }
  QString Status() const { return Find<Memo>(main_, "StatusInformation")->toPlainText(); }

  MainWindow* main_ = nullptr;
};

TEST_F(CopyTest, EachCopyButtonPutsTheWholeOfItsBoxOnTheClipboard) {
  struct Case {
    const char* what;
    const char* button;
    // A pointer to a member function lets each row name its box; it is called on main_ in the
    // loop.
    Memo* (MainWindow::*box)() const;
    QString text;
    QString status;
  } cases[] = {
      {"a key", "CopyKeyButton", &MainWindow::PublicKeyBox,
       QStringLiteral("01100110011001100110011001100110"), QStringLiteral("Key copied.")},
      {"a block of many lines", "CopyOutputButton", &MainWindow::OutputBox,
       QStringLiteral("-----BEGIN-----\nAAAA\nBBBB\n-----END-----\n"),
       QStringLiteral("Output copied.")},
      // Past what the box shows at once, and beyond Latin-1.
      {"a long message in any language", "CopyOutputButton", &MainWindow::OutputBox,
       QString::fromUtf8("Grüße, привет, 你好 ").repeated(400), QStringLiteral("Output copied.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (main_->*c.box)()->setPlainText(c.text);
    Button(main_, c.button)->click();
    // The match is exact: the block's last line break and the closing space of the long message
    // (18 characters times 400, so 7200) must survive.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
    EXPECT_EQ(Status(), c.status);
  }
}

TEST_F(CopyTest, AnEmptyBoxLeavesTheClipboardAsItWas) {
  const struct {
    const char* button;
    Memo* (MainWindow::*box)() const;
    const char* status;
  } cases[] = {{"CopyKeyButton", &MainWindow::PublicKeyBox, "No key to copy."},
               {"CopyOutputButton", &MainWindow::OutputBox, "No output to copy."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    (main_->*c.box)()->SetText("");
    Button(main_, c.button)->click();
    // SetUp's text must outlast both rows, since nothing puts it back between them.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("what was there"));
    EXPECT_EQ(Status(), QString::fromLatin1(c.status));
  }
}

// What Encrypt wrote, copied as it stands in the box.
TEST_F(CopyTest, TheOutputOfEncryptIsCopiedAsItStands) {
  main_->CorrespondentKeyBox()->SetText("01100110011001100110011001100110");
  main_->InputBox()->setPlainText(QString::fromUtf8("Meet me at noon — Ünter den Linden.\n"));
  Button(main_, "EncryptButton")->click();
  // Read before the copy, so the clipboard is compared with what Encrypt left.
  const QString output = main_->OutputBox()->toPlainText();
  ASSERT_FALSE(output.isEmpty());
  Button(main_, "CopyOutputButton")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), output);
  EXPECT_EQ(Status(), QStringLiteral("Output copied."));
}

}  // namespace
}  // namespace quillnet::ui::testing
