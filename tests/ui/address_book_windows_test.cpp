#include <sys/file.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "forms/add_entry_window.h"
#include "forms/view_address_book_window.h"
#include "support/held_lock.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

class AddressBookWindowsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    add_ = forms_.Form6;
    view_ = forms_.Form5;
  }
  void AddEntry(const char* name, const char* key) {
    add_->show();
    add_->User->SetText(name);
    add_->userkey->SetText(key);
    Button(add_, "Button1")->click();
  }
  // Adds an entry while `tick` runs every few milliseconds; returns how often it ran before the
  // Add Entry handler returned.
  int AddEntryWhileTicking(const char* name, const char* key, const std::function<void()>& tick) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      tick();
    });
    timer.start(20);
    AddEntry(name, key);
    timer.stop();
    return ticks;
  }
  TForm6* add_ = nullptr;
  TForm5* view_ = nullptr;
};

TEST_F(AddressBookWindowsTest, AddedEntriesAreConfirmedAndShownInOrder) {
  WriteFileBytes("address.dat", "");
  AddEntry("bob", "0110");
  EXPECT_EQ(LastBox().text, QStringLiteral("Address Book is updated."));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Update Complete"));
  EXPECT_FALSE(add_->isVisible());
  // The boxes are not cleared: they show the same texts at the next opening.
  EXPECT_EQ(add_->User->Text(), "bob");
  EXPECT_EQ(add_->userkey->Text(), "0110");

  AddEntry("Zo\xEB", "");
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nbob\r\n0110\r\n\r\nZo\xEB\r\n\r\n");

  view_->show();
  EXPECT_EQ(view_->AddressBook->Text(), "AddressBook\r\n");
  Button(view_, "Button1")->click();
  EXPECT_EQ(view_->AddressBook->Text(), "\r\nbob\r\n0110\r\n\r\nZo\xEB\r\n\r\n");
  EXPECT_TRUE(view_->AddressBook->toPlainText().contains(QString::fromUtf8("Zo\u00eb")));
}

TEST_F(AddressBookWindowsTest, TextTypedIntoTheBookIsLostAtTheNextDisplay) {
  WriteFileBytes("address.dat", "\r\nbob\r\n0110\r\n");
  view_->show();
  Button(view_, "Button1")->click();
  view_->AddressBook->MoveCaretToEnd();
  QTest::keyClicks(view_->AddressBook, QStringLiteral("typed"));
  EXPECT_EQ(view_->AddressBook->Text(), "\r\nbob\r\n0110\r\ntyped");

  Button(view_, "Button1")->click();
  EXPECT_EQ(view_->AddressBook->Text(), "\r\nbob\r\n0110\r\n");
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nbob\r\n0110\r\n");
}

TEST_F(AddressBookWindowsTest, WithoutAnAddressBookAddingFailsAndTheWindowStaysOpen) {
  AddEntry("bob", "0110");
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("File not found."));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_TRUE(add_->isVisible());
  EXPECT_EQ(ListDirectory(), "");
}

TEST_F(AddressBookWindowsTest, WithoutAnAddressBookTheViewKeepsItsText) {
  view_->show();
  Button(view_, "Button1")->click();
  EXPECT_EQ(LastBox().text, QStringLiteral("File not found."));
  EXPECT_EQ(view_->AddressBook->Text(), "AddressBook\r\n");
  EXPECT_TRUE(view_->isVisible());
}

TEST_F(AddressBookWindowsTest, PastedLineBreaksAreRefusedAndTheBookKept) {
  WriteFileBytes("address.dat", "\r\nann\r\n1\r\n");
  add_->show();
  QGuiApplication::clipboard()->setText(QStringLiteral("bob\nsmith"));
  add_->User->clear();
  add_->User->paste();
  ASSERT_EQ(add_->User->Text(), "bob\r\nsmith") << "the edit box dropped the pasted line break";
  add_->userkey->SetText("0110");
  Button(add_, "Button1")->click();
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text,
            QStringLiteral("A screen name or key cannot hold a line break or a Ctrl-Z (byte 26)."));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_TRUE(add_->isVisible());
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nann\r\n1\r\n");
  EXPECT_EQ(ListDirectory(), "address.dat");
}

TEST_F(AddressBookWindowsTest, ABookHeldByAnotherProgramIsReportedAndTheWindowGoesOnMeanwhile) {
  const std::string book = "\r\nann\r\n1\r\n";
  WriteFileBytes("address.dat", book);
  quillnet::testing::HeldLock held("address.dat", LOCK_SH);
  bool usable_while_waiting = false;
  const int ticks = AddEntryWhileTicking("bob", "0110", [&] {
    usable_while_waiting = usable_while_waiting || Button(add_, "Button1")->isEnabled() ||
                           Button(add_, "Button2")->isEnabled() || add_->User->isEnabled();
    // Neither a second press nor the border's close box does anything while the update waits.
    Button(add_, "Button1")->click();
    add_->close();
  });
  EXPECT_GT(ticks, 0) << "the window was held up while the update waited";
  EXPECT_FALSE(usable_while_waiting);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("address.dat is in use by another program."));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_TRUE(add_->isVisible());
  EXPECT_TRUE(Button(add_, "Button1")->isEnabled());
  EXPECT_EQ(ReadFileBytes("address.dat"), book);
  EXPECT_EQ(ListDirectory(), "address.dat");

  // Once the other program lets go, the same window adds the entry.
  held.Release();
  Button(add_, "Button1")->click();
  EXPECT_EQ(LastBox().text, QStringLiteral("Address Book is updated."));
  EXPECT_EQ(ReadFileBytes("address.dat"), book + "\r\nbob\r\n0110\r\n");
}

TEST_F(AddressBookWindowsTest, ABookLetGoWhileTheWindowWaitsIsUpdated) {
  WriteFileBytes("address.dat", "\r\nann\r\n1");
  quillnet::testing::HeldLock held("address.dat", LOCK_SH);
  const int ticks = AddEntryWhileTicking("bob", "0110", [&] { held.Release(); });
  EXPECT_GT(ticks, 0);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("Address Book is updated."));
  EXPECT_FALSE(add_->isVisible());
  EXPECT_EQ(ReadFileBytes("address.dat"), "\r\nann\r\n1\r\n\r\nbob\r\n0110\r\n");
}

TEST_F(AddressBookWindowsTest, OkAndCancelCloseTheirWindows) {
  add_->show();
  Button(add_, "Button2")->click();
  EXPECT_FALSE(add_->isVisible());
  view_->show();
  Button(view_, "Button2")->click();
  EXPECT_FALSE(view_->isVisible());
  EXPECT_EQ(BoxCount(), 0u);
}

}  // namespace
}  // namespace quillnet::ui::testing
