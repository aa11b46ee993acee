#include <sys/file.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "forms/add_entry_window.h"
#include "forms/view_address_book_window.h"
#include "platform/single_byte_text.h"
#include "support/held_lock.h"
#include "support/process.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

constexpr char kBobKey[] = "01101001011010010110100101101001";
constexpr char kZoeKey[] = "11110000111100001111000011110000";

class AddressBookWindowsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    add_ = windows_.Get<AddEntryWindow>();
    view_ = windows_.Get<ViewAddressBookWindow>();
  }
  void AddEntry(const char* name, const char* key) {
    add_->show();
    add_->ScreenNameBox()->SetText(name);
    add_->PublicKeyBox()->SetText(key);
    Button(add_, "Button1")->click();
  }
  void WaitUntilShown() {
    while (view_->Loading()) QCoreApplication::processEvents();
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
  AddEntryWindow* add_ = nullptr;
  ViewAddressBookWindow* view_ = nullptr;
};

// A book of entries of at least `size` bytes, with names of every byte but the line breaks and
// byte 26.
std::string Entries(std::size_t size) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n' && b != 26) bytes += static_cast<char>(b);
  }
  std::string book;
  for (std::size_t i = 0; book.size() < size; ++i) {
    book += "\r\n" + bytes.substr(i % 200, 1 + i % 50) + "\r\n01101001011010010110100101101001\r\n";
  }
  return book;
}

// The book as far as the box can show it when its reading stops after `bytes`: a CR whose LF
// was not read yet is not shown.
std::string ShownPart(const std::string& book, std::size_t bytes) {
  std::string part = book.substr(0, bytes);
  if (!part.empty() && part.back() == '\r') part.pop_back();
  return part;
}

TEST_F(AddressBookWindowsTest, AddedEntriesAreConfirmedAndShownInOrder) {
  WriteFileBytes("address.dat", "");
  AddEntry("bob", kBobKey);
  EXPECT_EQ(LastBox().text, QStringLiteral("Address Book is updated."));
  EXPECT_EQ(LastBox().caption, QStringLiteral("Update Complete"));
  EXPECT_FALSE(add_->isVisible());
  // The boxes are emptied for the next entry.
  EXPECT_EQ(add_->ScreenNameBox()->Text(), "");
  EXPECT_EQ(add_->PublicKeyBox()->Text(), "");

  AddEntry("Zo\xEB", kZoeKey);
  const std::string book =
      std::string("\r\nbob\r\n") + kBobKey + "\r\n\r\nZo\xEB\r\n" + kZoeKey + "\r\n";
  EXPECT_EQ(ReadFileBytes("address.dat"), book);

  view_->show();
  EXPECT_EQ(view_->BookBox()->Text(), "AddressBook\r\n");
  Button(view_, "Button1")->click();
  EXPECT_EQ(view_->BookBox()->Text(), book);
  EXPECT_TRUE(view_->BookBox()->toPlainText().contains(QString::fromUtf8("Zo\u00eb")));
}

// The book is shown read-only: nothing typed, pasted, cut or deleted changes the box, and what is
// selected in it is copied as the book holds it.
TEST_F(AddressBookWindowsTest, TheBookIsShownReadOnlyAndCanBeCopied) {
  const std::string book = std::string("\r\nbob\r\n") + kBobKey + "\r\n";
  WriteFileBytes("address.dat", book);
  view_->show();
  Button(view_, "Button1")->click();
  Memo* box = view_->BookBox();
  ASSERT_TRUE(box->isReadOnly());
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  const struct Edit {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"typed", [box] { QTest::keyClicks(box, QStringLiteral("typed")); }},
      {"pasted", [box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
      {"cut", [box] { QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier); }},
      {"deleted", [box] { QTest::keyClick(box, Qt::Key_Delete); }},
      {"rubbed out", [box] { QTest::keyClick(box, Qt::Key_Backspace); }},
      {"cut from the menu", [box] { box->cut(); }},
  };
  // "bob", after the book's first line break.
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    box->SetSelection(1, 4);
    e.edit();
    EXPECT_EQ(box->Text(), book);
  }
  box->SetSelection(1, 4);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bob"));
  EXPECT_EQ(ReadFileBytes("address.dat"), book);
}

TEST_F(AddressBookWindowsTest, WithoutAnAddressBookTheViewSaysWhereItLookedAndKeepsItsText) {
  view_->show();
  Button(view_, "Button1")->click();
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QString::fromStdString("There is no address book (address.dat) in " +
                                                   std::filesystem::current_path().string() +
                                                   "; Address Book > Add Entry makes one."));
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_EQ(view_->BookBox()->Text(), "AddressBook\r\n");
  EXPECT_TRUE(view_->isVisible());
  EXPECT_EQ(ListDirectory(), "");
}

TEST_F(AddressBookWindowsTest, PastedLineBreaksAreRefusedAndTheBookKept) {
  WriteFileBytes("address.dat", "\r\nann\r\n1\r\n");
  add_->show();
  QGuiApplication::clipboard()->setText(QStringLiteral("bob\nsmith"));
  add_->ScreenNameBox()->clear();
  add_->ScreenNameBox()->paste();
  ASSERT_EQ(add_->ScreenNameBox()->Text(), "bob\r\nsmith")
      << "the edit box dropped the pasted line break";
  add_->PublicKeyBox()->SetText(kBobKey);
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
  const int ticks = AddEntryWhileTicking("bob", kBobKey, [&] {
    usable_while_waiting = usable_while_waiting || Button(add_, "Button1")->isEnabled() ||
                           Button(add_, "Button2")->isEnabled() ||
                           add_->ScreenNameBox()->isEnabled();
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
  EXPECT_EQ(ReadFileBytes("address.dat"), book + "\r\nbob\r\n" + kBobKey + "\r\n");
}

TEST_F(AddressBookWindowsTest, ABookLetGoWhileTheWindowWaitsIsUpdated) {
  WriteFileBytes("address.dat", "\r\nann\r\n1");
  quillnet::testing::HeldLock held("address.dat", LOCK_SH);
  const int ticks = AddEntryWhileTicking("bob", kBobKey, [&] { held.Release(); });
  EXPECT_GT(ticks, 0);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().text, QStringLiteral("Address Book is updated."));
  EXPECT_FALSE(add_->isVisible());
  EXPECT_EQ(ReadFileBytes("address.dat"),
            std::string("\r\nann\r\n1\r\n\r\nbob\r\n") + kBobKey + "\r\n");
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

// A book of several pieces, a CR LF split between the first two: the box holds every byte of it
// and lays it out as it would the whole text at once.
TEST_F(AddressBookWindowsTest, ABookOfSeveralPiecesIsShownWhole) {
  const std::string book = std::string(ViewAddressBookWindow::kPieceSize - 1, 'x') + "\r\n" +
                           Entries(2 * ViewAddressBookWindow::kPieceSize);
  WriteFileBytes("address.dat", book);
  view_->show();
  Button(view_, "Button1")->click();
  EXPECT_TRUE(view_->Loading());
  WaitUntilShown();
  EXPECT_TRUE(view_->BookBox()->Text() == book) << "the box does not hold the book";
  EXPECT_EQ(view_->windowTitle(), QStringLiteral("View Address Book"));
  const std::vector<qsizetype> lines = view_->BookBox()->LineStarts();
  view_->BookBox()->SetShownText(view_->BookBox()->toPlainText());
  EXPECT_TRUE(view_->BookBox()->LineStarts() == lines) << "laid out otherwise than at once";
  EXPECT_GT(lines.size(), 3u);
}

// While a big book is read, events are handled between its pieces: a timer set after "Display
// Address Book" runs before the book is all in, and OK closes the window and stops the reading.
TEST_F(AddressBookWindowsTest, TheWindowAnswersWhileABookIsRead) {
  const std::string book = Entries(4 * ViewAddressBookWindow::kPieceSize);
  WriteFileBytes("address.dat", book);
  view_->show();
  Button(view_, "Button1")->click();
  ASSERT_TRUE(view_->Loading());
  EXPECT_TRUE(view_->BookBox()->Text() == ShownPart(book, ViewAddressBookWindow::kPieceSize));
  bool ran = false;
  bool ran_while_reading = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    ran_while_reading = view_->Loading();
  });
  while (!ran) QCoreApplication::processEvents();
  EXPECT_TRUE(ran_while_reading);
  ASSERT_TRUE(view_->Loading());
  EXPECT_TRUE(view_->isVisible());

  Button(view_, "Button2")->click();
  EXPECT_FALSE(view_->isVisible());
  EXPECT_FALSE(view_->Loading());
  const std::string shown = view_->BookBox()->Text();
  EXPECT_LT(shown.size(), book.size());
  EXPECT_EQ(book.compare(0, shown.size(), shown), 0) << "the box holds no start of the book";
  const QString caption = view_->windowTitle();
  EXPECT_TRUE(caption.startsWith(QStringLiteral("View Address Book (the first ")) &&
              caption.endsWith(QStringLiteral(" MiB of 4.0 MiB)")))
      << caption.toStdString();

  // Shown again, the book is read from its start.
  view_->show();
  Button(view_, "Button1")->click();
  WaitUntilShown();
  EXPECT_TRUE(view_->BookBox()->Text() == book);
  EXPECT_EQ(view_->windowTitle(), QStringLiteral("View Address Book"));
}

TEST_F(AddressBookWindowsTest, ABookLongerThanTheBoxShowsIsShownUpToThereAndTheCaptionSaysSo) {
  const std::string book = Entries(5 * ViewAddressBookWindow::kPieceSize / 2);
  WriteFileBytes("address.dat", book);
  view_->SetShownLimit(3 * ViewAddressBookWindow::kPieceSize / 2);
  view_->show();
  Button(view_, "Button1")->click();
  WaitUntilShown();
  EXPECT_TRUE(view_->BookBox()->Text() ==
              ShownPart(book, 3 * ViewAddressBookWindow::kPieceSize / 2));
  EXPECT_EQ(view_->windowTitle(),
            QStringLiteral("View Address Book (the first 1.5 MiB of 2.5 MiB)"));

  // A book of the limit exactly is whole.
  WriteFileBytes("address.dat", book.substr(0, 3 * ViewAddressBookWindow::kPieceSize / 2));
  Button(view_, "Button1")->click();
  WaitUntilShown();
  EXPECT_TRUE(view_->BookBox()->Text() ==
              book.substr(0, 3 * ViewAddressBookWindow::kPieceSize / 2));
  EXPECT_EQ(view_->windowTitle(), QStringLiteral("View Address Book"));
}

// Showing a book in a process of its own, which shows at most `limit` bytes: its peak memory in
// KiB, the number of characters shown and the caption, as the child prints them.
struct Shown {
  long peak_kib = -1;
  std::string shown;
};

Shown ShowInAProcessOfItsOwn(const std::string& book, std::size_t limit) {
  quillnet::testing::ScopedTempCwd cwd;
  WriteFileBytes("address.dat", book);
  const auto result = quillnet::testing::RunProcess(
      QUILLNET_VIEW_BOOK_CHILD, {std::to_string(limit)}, {.timeout_seconds = 50});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  Shown shown;
  const std::size_t space = result.out.find(' ');
  if (space == std::string::npos) return shown;
  shown.peak_kib = std::stol(result.out.substr(0, space));
  shown.shown = result.out.substr(space + 1);
  return shown;
}

// A book six times what the box shows takes no more memory to show than one the box shows whole.
TEST(ViewBookMemoryTest, MemoryDoesNotGrowWithABookPastWhatTheBoxShows) {
  constexpr std::size_t kLimit = std::size_t{4} << 20;
  const std::string book = Entries(6 * kLimit);
  const std::string fitting = book.substr(0, kLimit);
  const Shown fits = ShowInAProcessOfItsOwn(fitting, kLimit);
  const Shown big = ShowInAProcessOfItsOwn(book, kLimit);
  EXPECT_EQ(fits.shown, std::to_string(ToDisplay(fitting).size()) + " View Address Book\n");
  EXPECT_EQ(big.shown, std::to_string(ToDisplay(fitting).size()) +
                           " View Address Book (the first 4.0 MiB of 24.0 MiB)\n");
  EXPECT_GT(fits.peak_kib, 0);
  EXPECT_LT(big.peak_kib - fits.peak_kib, static_cast<long>(kLimit >> 10));
  std::printf(
      "[figures] View Book, box limit %zu MiB: %ld KiB peak memory for a book of %zu MiB, "
      "%ld KiB for %zu MiB\n",
      kLimit >> 20, fits.peak_kib, kLimit >> 20, big.peak_kib, book.size() >> 20);
}

}  // namespace
}  // namespace quillnet::ui::testing
