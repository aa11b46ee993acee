/*
 * Drives the main window as a user would, filling its boxes, clicking its buttons and triggering
 * its menu entries, then checks what the boxes, message boxes and focus order show. MainWindowTest
 * fetches the window from the inherited windows_ and shows it before each test; EncryptDecryptTest
 * runs the same fixture over a table of messages. Message boxes are steered through static state
 * of MessageBox: an answer set beforehand is given to the box, and a history records what it said.
 * Tests that change that answer set it back to Ok at their end. Modal windows are checked from a
 * timer that fires while they are open.
 */
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <ostream>
#include <string>
#include <vector>

#include "core/message/transform.h"
#include "forms/about_window.h"
#include "forms/add_entry_window.h"
#include "forms/create_account_window.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "forms/online_help_window.h"
#include "forms/view_address_book_window.h"
#include "platform/message_box.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Has the 32 digits of a full key, so neither button asks whether to go on with a key of the wrong
// length.
constexpr char kKey[] = "01101001011010010110100101101001";

// What a user does: select all of one box, copy, select all of the other, paste.
void CopyAndPaste(Memo* from, Memo* to) {
  from->selectAll();
  from->copy();
  to->selectAll();
  to->paste();
}

// A message whose scrambled form starts with a byte 0.
std::string MessageScrambledToZero() {
  // The first byte comes out as 0 once the shift is added modulo 256: with a shift of 5 it is 251,
  // and 251 + 5 = 256 wraps to 0. The tail after it would be lost if any step took that 0 for the
  // end of the string.
  const auto shift = KeyShift(KeyBits(kKey), 1);
  return std::string(1, static_cast<char>(256 - shift)) + "tail";
}

class MainWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = windows_.Get<MainWindow>();
    main_->show();
  }
  // Borrowed from windows_ in SetUp; the fixture does not delete it.
  MainWindow* main_ = nullptr;
};

TEST_F(MainWindowTest, BoxesStartWithTheirNameAndALineBreak) {
  EXPECT_EQ(main_->InputBox()->Text(), "InputBox\r\n");
  // The line break counts as two bytes in Text(): 8 for the name and 2 for "\r\n" make 10.
  // toPlainText() gives the same break as a single '\n', as checked for OutputBox below.
  EXPECT_EQ(main_->InputBox()->Text().size(), 10u);
  EXPECT_EQ(main_->ScreenNameBox()->Text(), "UserName\r\n");
  EXPECT_EQ(main_->PublicKeyBox()->Text(), "UserPublicKey\r\n");
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), "RemotePublicKey\r\n");
  EXPECT_EQ(main_->OutputBox()->Text(), "OutputBox\r\n");
  EXPECT_EQ(main_->OutputBox()->toPlainText(), QStringLiteral("OutputBox\n"));
}

struct RoundTripCase {
  const char* what;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name, rather than a
// dump of a message that may hold unprintable bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what; }

// MainWindowTest is not parameterized itself, so WithParamInterface is mixed in to give GetParam()
// while the window set-up stays shared.
class EncryptDecryptTest : public MainWindowTest,
                           public ::testing::WithParamInterface<RoundTripCase> {};

// Encrypt, copy the result into the input box, decrypt with the same key: the first message
// comes back, whatever bytes the scrambled text holds (byte 0 included). The design's form, one
// click away from the mail-safe one.
TEST_P(EncryptDecryptTest, CopyingTheResultBackAndDecryptingRestoresTheMessage) {
  const std::string& message = GetParam().message;
  // Triggering toggles the item, so this only turns mail-safe output off if it was on. The
  // assertion stops the test otherwise, because the comparison with EncryptText below needs the
  // unwrapped form.
  main_->MailSafeOutputItem()->trigger();
  ASSERT_FALSE(main_->MailSafeOutputItem()->isChecked());
  // Encrypting reads the correspondent's key box and decrypting reads the user's own public key
  // box, so the round trip works only with the same key in both.
  main_->CorrespondentKeyBox()->SetText(kKey);
  main_->PublicKeyBox()->SetText(kKey);
  main_->InputBox()->SetText(message);

  QTest::mouseClick(Button(main_, "EncryptButton"), Qt::LeftButton);
  EXPECT_EQ(main_->OutputBox()->Text(), EncryptText(message, KeyBits(kKey)));
  EXPECT_EQ(main_->InputBox()->Text(), message);

  // The scrambled text travels through the clipboard, so this also requires that copy and paste
  // keep each byte, and that the paste replaces the first message instead of adding to it.
  CopyAndPaste(main_->OutputBox(), main_->InputBox());
  QTest::mouseClick(Button(main_, "DecryptButton"), Qt::LeftButton);
  EXPECT_EQ(main_->OutputBox()->Text(), message);
  EXPECT_EQ(main_->CorrespondentKeyBox()->Text(), kKey);
}

// Each case's name becomes part of a test name, so it must be unique and use only letters, digits
// and underscores. The "byte_0" message passes its length, 3, because a string built from the
// literal alone would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Messages, EncryptDecryptTest,
    ::testing::Values(RoundTripCase{"plain", "Meet me at noon."},
                      RoundTripCase{"line_breaks", "first line\r\nsecond line\r\n\r\nlast"},
                      RoundTripCase{"above_127", "caf\xE9 \x80\x81 \xA0\xAD \xFE\xFF"},
                      RoundTripCase{"byte_0", std::string("a\0b", 3)},
                      RoundTripCase{"result_starts_with_0", MessageScrambledToZero()},
                      RoundTripCase{"every_byte_value", AllBytes()}),
    [](const auto& info) { return std::string(info.param.what); });

// OutputBox starts out holding its own name, so finding it empty shows that the click wrote an
// empty result rather than leaving the box alone.
TEST_F(MainWindowTest, EncryptWithAnEmptyInputBoxEmptiesTheOutputBox) {
  main_->MailSafeOutputItem()->trigger();
  main_->CorrespondentKeyBox()->SetText("10110011100011110000111111100001");
  main_->InputBox()->SetText("");
  Button(main_, "EncryptButton")->click();
  EXPECT_EQ(main_->OutputBox()->Text(), "");
  EXPECT_TRUE(main_->OutputBox()->toPlainText().isEmpty());
}

// A key box that holds no key (empty, its own name, no digit 0 or 1) is refused by name, and the
// output box keeps what it held; a text that falls short of a key is used once the user says so.
TEST_F(MainWindowTest, KeyBoxesAreCheckedBeforeTheirKeyIsUsed) {
  const std::string key = "10110011100011110000111111100001";
  const struct Case {
    const char* button;
    // A pointer to the getter, so that each row picks the key box its button reads:
    // CorrespondentKeyBox for encrypting, PublicKeyBox for decrypting.
    Memo* (MainWindow::*box)() const;
    std::string key;
    // Given to a question if one is asked. The last row sets No although it expects no box: a key
    // of 32 digits followed by a line break must pass unasked, and a question would be refused and
    // leave "before" in the output.
    MessageBox::Button answer;
    std::string error;     // the error box's text, or empty
    std::string question;  // the question's first line, or empty
    bool scrambled;        // OutputBox holds the result
  } cases[] = {
      {"EncryptButton", &MainWindow::CorrespondentKeyBox, "RemotePublicKey\r\n",
       MessageBox::Button::Ok,
       "RemotePublicKey holds no key: it holds no digit 0 or 1. Paste your correspondent's key of "
       "32 digits of 0 and 1 there.",
       "", false},
      {"EncryptButton", &MainWindow::CorrespondentKeyBox, "", MessageBox::Button::Ok,
       "RemotePublicKey holds no key: it is empty. Paste your correspondent's key of 32 digits of "
       "0 and 1 there.",
       "", false},
      {"DecryptButton", &MainWindow::PublicKeyBox, "UserPublicKey\r\n", MessageBox::Button::Ok,
       "UserPublicKey holds no key: it holds no digit 0 or 1. Load your account first: Quillnet > "
       "Personal Information > Load Personal Account.",
       "", false},
      {"EncryptButton", &MainWindow::CorrespondentKeyBox, "0101", MessageBox::Button::No, "",
       "RemotePublicKey is not a key of 32 digits of 0 and 1: it has 4 digits; a key has 32.",
       false},
      {"EncryptButton", &MainWindow::CorrespondentKeyBox, "0101", MessageBox::Button::Yes, "",
       "RemotePublicKey is not a key of 32 digits of 0 and 1: it has 4 digits; a key has 32.",
       true},
      {"DecryptButton", &MainWindow::PublicKeyBox, key + "1", MessageBox::Button::Yes, "",
       "UserPublicKey is not a key of 32 digits of 0 and 1: it has 33 digits; a key has 32.", true},
      {"EncryptButton", &MainWindow::CorrespondentKeyBox, key + "\r\n", MessageBox::Button::No, "",
       "", true},
  };
  // The rows share one window, so each pass resets the input, the output, the key box under test
  // and the message box history. Without that, an earlier row's result or box would be counted
  // again.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " with " + c.key);
    main_->InputBox()->SetText("hello");
    main_->OutputBox()->SetText("before");
    (main_->*c.box)()->SetText(c.key);
    MessageBox::ClearHistory();
    MessageBox::SetNextAnswer(c.answer);
    Button(main_, c.button)->click();
    const auto& boxes = MessageBox::History();
    // A row expects one box, either an error or a question, or none. This has to be an ASSERT,
    // since back() below must not be called on an empty history.
    ASSERT_EQ(boxes.size(), c.error.empty() && c.question.empty() ? 0u : 1u);
    if (!c.error.empty()) {
      EXPECT_EQ(boxes.back().text.toStdString(), c.error);
      EXPECT_EQ(boxes.back().icon, MessageBox::Icon::Critical);
    }
    if (!c.question.empty()) {
      EXPECT_TRUE(boxes.back().text.toStdString().starts_with(c.question))
          << boxes.back().text.toStdString();
      EXPECT_EQ(boxes.back().icon, MessageBox::Icon::Question);
    }
    // Only a change from "before" is checked here, not the scrambled bytes themselves; the
    // round-trip test compares those.
    EXPECT_EQ(main_->OutputBox()->Text() != "before", c.scrambled);
    // The Status line never keeps the word of an earlier step: it says what this one did.
    const std::string status =
        main_->Controls().Get<Memo>("StatusInformation")->toPlainText().toStdString();
    EXPECT_EQ(status.ends_with("nothing was done."), !c.scrambled) << status;
  }
  // The answer is static and outlives this test, so it goes back to Ok for whatever runs next.
  MessageBox::SetNextAnswer(MessageBox::Button::Ok);
}

TEST_F(MainWindowTest, ControlBytesShowAsControlPictures) {
  // The length 4 is given because the text holds a byte 0. A control byte is shown as the
  // character at U+2400 plus its value: 0 as U+2400, 0x1b as U+241B.
  main_->OutputBox()->SetText(std::string("a\0b\x1b", 4));
  EXPECT_EQ(main_->OutputBox()->toPlainText(), QString::fromUtf8("a\u2400b\u241b"));
}

TEST_F(MainWindowTest, EveryMenuEntryShowsItsWindowModally) {
  // The item names do not tell which window opens: "Delete1" opens the window for creating an
  // account and "EnterNewPersonalData1" the one for loading it. Go by the pairs here.
  const std::vector<std::pair<QAction*, Form*>> entries = {
      {main_->MenuItem("EnterNewPersonalData1"), windows_.Get<LoadAccountWindow>()},
      {main_->MenuItem("Delete1"), windows_.Get<CreateAccountWindow>()},
      {main_->MenuItem("AddEntry1"), windows_.Get<AddEntryWindow>()},
      {main_->MenuItem("ViewBook1"), windows_.Get<ViewAddressBookWindow>()},
      {main_->MenuItem("Contents1"), windows_.Get<OnlineHelpWindow>()},
      {main_->MenuItem("About1"), windows_.Get<AboutWindow>()},
  };
  for (const auto& [item, window] : entries) {
    bool shown_modally = false;
    bool above_main_window = false;
    // Must be queued before the trigger below, which returns only after the window has closed. The
    // timer fires in the event loop that runs meanwhile, looks at the open window and closes it;
    // without it the test would hang. That order also keeps the captured references to the two
    // flags valid.
    QTimer::singleShot(0, window, [this, window = window, &shown_modally, &above_main_window] {
      shown_modally = window->isVisible() && QApplication::activeModalWidget() == window;
      // Transient for the main window, as Wayland needs to keep it above.
      above_main_window = window->windowHandle() != nullptr &&
                          window->windowHandle()->transientParent() == main_->windowHandle();
      window->Close();
    });
    item->trigger();
    EXPECT_TRUE(shown_modally) << item->text().toStdString();
    EXPECT_TRUE(above_main_window) << item->text().toStdString();
    EXPECT_FALSE(window->isVisible()) << item->text().toStdString();
  }
  EXPECT_TRUE(main_->isVisible());
}

// A message box is transient for the window in front of which it is shown.
TEST_F(MainWindowTest, AMessageBoxIsTransientForTheWindowThatShowsIt) {
  // With no answer set, Show opens a real box and waits, which this test needs in order to look at
  // it.
  MessageBox::ClearNextAnswer();
  bool shown = false;
  bool above_main_window = false;
  QTimer::singleShot(0, main_, [&] {
    QWidget* box = QApplication::activeModalWidget();
    shown = box != nullptr && box != main_;
    // Returns before box is used when no modal widget is active, so the failure shows up in the
    // expectation below and not as a null dereference.
    if (!shown) return;
    above_main_window = box->windowHandle() != nullptr &&
                        box->windowHandle()->transientParent() == main_->windowHandle();
    box->close();
  });
  MessageBox::Show(QStringLiteral("text"), QStringLiteral("caption"), MessageBox::Icon::None);
  MessageBox::SetNextAnswer(MessageBox::Button::Ok);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(above_main_window);
}

TEST_F(MainWindowTest, TheMenuHoldsTheEntriesInOrder) {
  // Joins the captions with '|', so a single comparison checks their text, number and order. The
  // '&' stands before the access key: "E&xit" is reached with X.
  const auto captions = [](QAction* menu) {
    QStringList texts;
    for (QAction* item : menu->menu()->actions()) texts << item->text();
    return texts.join(QLatin1Char('|'));
  };
  // Each with its access key marked.
  EXPECT_EQ(captions(main_->MenuItem("Quillnet1")),
            QStringLiteral("&Personal Information|&Mail-Safe Output|E&xit"));
  EXPECT_EQ(captions(main_->MenuItem("Help1")),
            QStringLiteral("&Load Personal Account|&Create A New Account"));
  EXPECT_EQ(captions(main_->MenuItem("AddressBook1")), QStringLiteral("&Add Entry|&View Book"));
  EXPECT_EQ(captions(main_->MenuItem("Help2")), QStringLiteral("&Online Help|&About"));
}

TEST_F(MainWindowTest, TabMovesThroughTheBoxesAndButtonsInOrder) {
  QStringList order;
  QWidget* widget = main_->ScreenNameBox();
  // The focus chain is a ring that also holds widgets Tab skips, so those are filtered out by
  // their focus policy. The loop tests at its end because it starts on the very widget that stops
  // it.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != main_->ScreenNameBox());
  EXPECT_EQ(order.join(QLatin1Char(' ')),
            QStringLiteral("UserName RemoteName UserPublicKey CopyKeyButton RemotePublicKey "
                           "StatusInformation InputBox EncryptButton DecryptButton OutputBox "
                           "CopyOutputButton"));
}

TEST_F(MainWindowTest, TheTabKeyLeavesAMessageBoxInsteadOfTypingATab) {
  main_->activateWindow();
  main_->InputBox()->setFocus();
  // A tab taken as input would change the text, so the unchanged text shows that the box did not
  // insert it.
  QTest::keyClick(main_->InputBox(), Qt::Key_Tab);
  EXPECT_EQ(main_->InputBox()->Text(), "InputBox\r\n");
}

}  // namespace
}  // namespace quillnet::ui::testing
