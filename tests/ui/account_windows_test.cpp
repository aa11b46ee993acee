/*
 * Drives the windows that generate, save and load an account through their buttons, then checks
 * the boxes, the messages shown and the files in the current directory. The fixture holds the
 * main, create and load windows of one application, so an account saved in one can be loaded
 * through another. Loading from the main window's menu does not return until the load window
 * closes. The steps for that window are therefore queued with a zero timer before the menu item is
 * triggered, and run while it is open.
 */
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/message/transform.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Records the text of a box each time it is painted.
class PaintRecorder : public QObject {
 public:
  // A scroll area's contents are painted on its viewport, so the paint events arrive there and not
  // at the box itself.
  explicit PaintRecorder(Memo* box) : box_(box) { box->viewport()->installEventFilter(this); }
  const std::vector<std::string>& texts() const { return texts_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter runs before the event is delivered, so this is the text about to be painted. The
    // base class returns false, which lets the painting go on.
    if (event->type() == QEvent::Paint) texts_.push_back(box_->Text());
    return QObject::eventFilter(watched, event);
  }

 private:
  Memo* box_;
  std::vector<std::string> texts_;
};

class AccountWindowsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The windows belong to the application; the fixture only borrows them.
    main_ = windows_.Get<MainWindow>();
    add_ = windows_.Get<CreateAccountWindow>();
    load_ = windows_.Get<LoadAccountWindow>();
  }
  MainWindow* main_ = nullptr;
  CreateAccountWindow* add_ = nullptr;
  LoadAccountWindow* load_ = nullptr;
};

TEST_F(AccountWindowsTest, GenerateWarnsFirstThenFillsTheKeyAndCompletes) {
  add_->show();
  QString status_at_notice;
  // Starts as "unset" so that a key box emptied before the notice can be told from a callback that
  // never ran.
  std::string key_at_notice = "unset";
  // Called while the notice is up, which catches the state between the press of the button and the
  // finished key.
  MessageBox::SetOnShown([&](const MessageBox::Shown&) {
    status_at_notice = add_->ProgressBox()->toPlainText();
    key_at_notice = add_->NewKeyBox()->Text();
  });
  Button(add_, "Button1")->click();

  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("Generation will take up to one minute.  Check Status "
                                           "Box for \"Complete.\" when done."));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Generate New Key"));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::None);
  EXPECT_EQ(status_at_notice, QStringLiteral("Generating..."));
  EXPECT_EQ(key_at_notice, "");
  EXPECT_EQ(add_->ProgressBox()->Text(), "Complete.");
  EXPECT_TRUE(IsKey(add_->NewKeyBox()->Text())) << add_->NewKeyBox()->Text();
  // Generating writes nothing to disk; only saving does.
  EXPECT_EQ(ListDirectory(), "");
}

// While the key is made the status box is painted once more for every pass, one ">" longer.
TEST_F(AccountWindowsTest, StatusVisiblyGrowsByOneMarkAPass) {
  // The clock gives the same value on each call, which makes the key's digits predictable below.
  add_->SetKeyClock([] { return 43'200'000u; });
  add_->show();
  // A window that is not yet exposed gets no paint events, and the recorder would have nothing to
  // show.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(add_));
  PaintRecorder recorder(add_->ProgressBox());
  Button(add_, "Button1")->click();

  std::vector<std::string> expected;
  // One pass for each of the key's 32 digits: "Generating...>" after the first, 32 marks after the
  // last.
  for (int passes = 1; passes <= 32; ++passes) {
    expected.push_back("Generating..." + std::string(passes, '>'));
  }
  // Paints without a mark, such as those of "Generating..." or "Complete.", are left out. The rest
  // must match exactly, so a pass painted twice or not at all fails the test.
  std::vector<std::string> progress;
  for (const auto& text : recorder.texts()) {
    if (text.find('>') != std::string::npos) progress.push_back(text);
  }
  EXPECT_EQ(progress, expected);
  // With the clock standing still every pass decides the same digit.
  const std::string key = add_->NewKeyBox()->Text();
  ASSERT_TRUE(IsKey(key));
  // Whether that digit is "0" or "1" does not matter here, only that all 32 are the same.
  EXPECT_EQ(key, std::string(32, key[0]));
}

TEST_F(AccountWindowsTest, CreateSaveLoadAndReadAMessageScrambledToTheAccount) {
  add_->ScreenNameBox()->SetText("alice");
  Button(add_, "Button1")->click();
  const std::string key = add_->NewKeyBox()->Text();
  ASSERT_TRUE(IsKey(key));

  Button(add_, "Button2")->click();
  // The name typed as "alice" is raised to capitals for the file, and the message shows the file's
  // name.
  EXPECT_EQ(LastBox().text, QStringLiteral("ALICE"));
  EXPECT_EQ(LastBox().caption, QStringLiteral("FILE SAVED AS"));
  EXPECT_EQ(ReadFileBytes("ALICE").size(), 34u);

  // A correspondent scrambles a message to Alice's key.
  const std::string message = "Dear Alice,\r\nthe caf\xE9 at eight.\r\n";
  // The message holds the byte E9, so the comparison at the end also shows that a character beyond
  // ASCII survives scrambling, the input box and the output box.
  const std::string scrambled = EncryptText(message, KeyBits(key));

  // The account loaded goes to the main window that opened Load Account.
  QTimer::singleShot(0, load_, [this] {
    QTest::keyClicks(load_->ScreenNameBox(), QStringLiteral("alice"));
    Button(load_, "Button1")->click();
  });
  // The queued steps run inside this call. Queued after it they would come too late, as it waits
  // for the load window to close.
  main_->MenuItem("EnterNewPersonalData1")->trigger();
  EXPECT_FALSE(load_->isVisible());
  EXPECT_EQ(main_->ScreenNameBox()->Text(), "ALICE");
  EXPECT_EQ(main_->PublicKeyBox()->Text(), key);

  main_->InputBox()->SetText(scrambled);
  Button(main_, "DecryptButton")->click();
  EXPECT_EQ(main_->OutputBox()->Text(), message);
}

// No name is typed, so the name box's starting text decides the file name. Loading "newusern"
// finds the same file because the name is raised to capitals.
TEST_F(AccountWindowsTest, SavingUnderTheInitialNameWritesNewusern) {
  add_->show();
  Button(add_, "Button1")->click();
  Button(add_, "Button2")->click();
  EXPECT_EQ(LastBox().text, QStringLiteral("NEWUSERN"));
  EXPECT_EQ(ListDirectory(), "NEWUSERN");
  EXPECT_TRUE(add_->isVisible());

  QTimer::singleShot(0, load_, [this] {
    load_->ScreenNameBox()->SetText("newusern");
    Button(load_, "Button1")->click();
  });
  main_->MenuItem("EnterNewPersonalData1")->trigger();
  EXPECT_EQ(main_->ScreenNameBox()->Text(), "NEWUSERN");
  EXPECT_EQ(main_->PublicKeyBox()->Text(), add_->NewKeyBox()->Text());
}

TEST_F(AccountWindowsTest, SavingOverTheUsersOwnFileIsRefusedAndKeepsIt) {
  WriteFileBytes("NOTES", "the user's notes\n");
  add_->show();
  add_->ScreenNameBox()->SetText("notes");
  // The key is generated first because a save without one stops earlier, before it reaches the
  // file NOTES.
  Button(add_, "Button1")->click();
  Button(add_, "Button2")->click();
  EXPECT_EQ(LastBox().text, QStringLiteral("NOTES is not an account file and was not replaced."));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_EQ(ReadFileBytes("NOTES"), "the user's notes\n");
  // Nothing else is left beside the user's file after the refusal.
  EXPECT_EQ(ListDirectory(), "NOTES");
  EXPECT_TRUE(add_->isVisible());
}

TEST_F(AccountWindowsTest, SavingBeforeAnyKeyIsGeneratedTouchesNoFile) {
  // The file has the name a save would use here, so a write despite the missing key would show in
  // its contents.
  WriteFileBytes("NEWUSERN", "an earlier account");
  Button(add_, "Button2")->click();
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("You must first GENERATE NEW KEY"));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Error"));
  EXPECT_EQ(ListDirectory(), "NEWUSERN");
  EXPECT_EQ(ReadFileBytes("NEWUSERN"), "an earlier account");
}

struct LoadFailure {
  // Also the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* what;
  const char* screen_name;
  const char* file_content;  // written as ALICE when not null
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.what; }

// AccountWindowsTest is already a test fixture, so only the parameter interface is added to it.
class LoadFailureTest : public AccountWindowsTest,
                        public ::testing::WithParamInterface<LoadFailure> {};

// A failed load is shown by the default error box; the window stays open, and the main window
// keeps its account once it is closed.
TEST_P(LoadFailureTest, ShowsTheErrorAndChangesNothing) {
  const LoadFailure& failure = GetParam();
  if (failure.file_content != nullptr) WriteFileBytes("ALICE", failure.file_content);
  bool open_after_error = false;
  // The locals captured by reference are still alive when this runs, since trigger() below returns
  // only after the window has closed.
  QTimer::singleShot(0, load_, [this, &failure, &open_after_error] {
    load_->ScreenNameBox()->SetText(failure.screen_name);
    Button(load_, "Button1")->click();
    // click() returns once the error has been dealt with, so this tells whether the failed load
    // itself closed the window.
    open_after_error = load_->isVisible();
    // A failed load leaves the window open, and without this trigger() would not return.
    load_->Close();
  });
  main_->MenuItem("EnterNewPersonalData1")->trigger();

  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QString::fromLatin1(failure.message));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_TRUE(open_after_error);
  // These are the texts the main window starts with, so nothing of the failed account reached it.
  EXPECT_EQ(main_->ScreenNameBox()->Text(), "UserName\r\n");
  EXPECT_EQ(main_->PublicKeyBox()->Text(), "UserPublicKey\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    ::testing::Values(LoadFailure{"missing", "nobody", nullptr, "File not found."},
                      LoadFailure{"damaged", "alice", "short", "Account file ALICE is damaged."},
                      LoadFailure{"bad_name", "a/b", nullptr, "Invalid filename."},
                      LoadFailure{"empty_name", "", nullptr, "Invalid filename."}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AccountWindowsTest, DamagedAccountIsNamedAsItsFileIsNamed) {
  WriteFileBytes("ZO\u00eb", "short");  // the account of the screen name zoë, under its UTF-8 name
  // Shown directly and not through the menu, so the call returns at once and no timer is needed.
  load_->show();
  // The box holds ë as the single byte EB while the file's name has it in UTF-8. Only z and o are
  // raised to capitals, which gives ZOë.
  load_->ScreenNameBox()->SetText("zo\xEB");
  Button(load_, "Button1")->click();
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("Account file ZO\u00eb is damaged."));
}

TEST_F(AccountWindowsTest, ADialogKeepsItsTypedTextBetweenOpenings) {
  // The first opening types a name and leaves by the Cancel button.
  QTimer::singleShot(0, load_, [this] {
    QTest::keyClicks(load_->ScreenNameBox(), QStringLiteral("bob"));
    Button(load_, "Button2")->click();
  });
  main_->MenuItem("EnterNewPersonalData1")->trigger();
  ASSERT_FALSE(load_->isVisible());

  QString shown_again;
  QTimer::singleShot(0, load_, [this, &shown_again] {
    // Read before anything is typed in the second opening, so the text can only come from the
    // first.
    shown_again = load_->ScreenNameBox()->text();
    load_->Close();
  });
  main_->MenuItem("EnterNewPersonalData1")->trigger();
  EXPECT_EQ(shown_again, QStringLiteral("bob"));
}

TEST_F(AccountWindowsTest, OkAndCancelBothCloseAddAccountWithoutSaving) {
  // The window is shown again for each button, as the one before has closed it.
  for (QPushButton* button : {Button(add_, "Button3"), Button(add_, "Button4")}) {
    add_->show();
    button->click();
    EXPECT_FALSE(add_->isVisible()) << button->text().toStdString();
  }
  EXPECT_EQ(ListDirectory(), "");
  EXPECT_EQ(BoxCount(), 0u);
}

}  // namespace
}  // namespace quillnet::ui::testing
