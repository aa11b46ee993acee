/*
 * Shows the address book in a read-only box and lets a double click or Return choose an entry from
 * it. The display button opens the book and loads a first piece at once; a zero-delay timer then
 * loads the rest, one piece per round, until the end, the limit, an error or the hiding of the
 * window. An engaged book_ is what marks a reading as under way, and StopLoading is the one place
 * that clears it. Choosing maps a character position to a line number, finds the entry of that
 * line and hands its name to the main window.
 */
#include "forms/view_address_book_window.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/files/address_book.h"
#include "core/files/file_system.h"
#include "core/formats/address_entries.h"
#include "core/io_error.h"
#include "forms/add_entry_window.h"
#include "forms/main_window.h"
#include "platform/application.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {
namespace {

constexpr ControlName<Memo> kBookBox{"AddressBook"};
constexpr ControlName<QPushButton> kDisplayButton{"Button1"};

}  // namespace

const FormLayout& ViewAddressBookWindow::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form5",
      .caption = "View Address Book",
      .client_width = 491,
      .client_height = 311,
      .main_window = false,
      .controls =
          {
              Control(kBookBox, "AddressBook")
                  .At(8, 8)
                  .Size(473, 209)
                  .ReadOnly()
                  .ScrollBar()
                  .Spoken("Address book"),
              Control(Label, "Label1", "Note:  ").At(16, 224).Coloured(Colour::Red).Bold(),
              Control(Label, "Label2",
                      "To encrypt e-mail to a member of your address book, highlight the "
                      "member's public key")
                  .At(64, 224),
              Control(Label, "Label3",
                      "below their screen name, and right click.  Select COPY.  Return to the "
                      "main screen of")
                  .At(64, 240),
              Control(Label, "Label4",
                      "Quillnet and right click in the \"Remote Public Key\" field and select "
                      "PASTE.")
                  .At(64, 256),
              Control(kDisplayButton, "Display Address Book").At(72, 280).Size(129, 25),
              Control(Button, "Button2", "OK").At(304, 280).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

ViewAddressBookWindow::ViewAddressBookWindow()
    : Form(Layout()),
      book_box_(Controls().Get(kBookBox)),
      display_button_(Controls().Get(kDisplayButton)) {
  OnClick(display_button_, &ViewAddressBookWindow::OnDisplayAddressBookClicked);
  // A timer of no delay runs once the events waiting have been handled.
  loader_.setInterval(0);
  QObject::connect(&loader_, &QTimer::timeout, this, [this] { ContinueLoading(); });
  book_box_->installEventFilter(this);
  // Key presses reach the box itself but mouse events reach its viewport, so both are watched.
  book_box_->viewport()->installEventFilter(this);
}

ViewAddressBookWindow::ViewAddressBookWindow(const Windows& windows) : ViewAddressBookWindow() {
  windows_ = &windows;
}

namespace {

// One decimal in units of 1,048,576 bytes: 1,572,864 bytes gives "1.5 MiB".
QString Size(std::uint64_t bytes) {
  return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" MiB");
}

}  // namespace

// The book replaces the text of the box. A book that cannot be opened leaves the box as it was.
void ViewAddressBookWindow::OnDisplayAddressBookClicked() {
  // Comes before shown_ and book_size_ are overwritten, because the caption of a reading cut short
  // is made from them.
  StopLoading();
  FileHandle file;
  try {
    file = OpenForReading(kAddressBookFile);
  } catch (const IoError& e) {
    if (e.code() != IoError::kFileNotFound) throw;
    throw IoError(e.code(), "There is no address book (" + std::string(kAddressBookFile) + ") in " +
                                AddressBookFolder() + "; Address Book > Add Entry makes one");
  }
  book_size_ = SizeOf(file.get());
  TextReader book(std::move(file));
  setWindowTitle(ToDisplay(Layout().caption));
  shown_ = 0;
  // A fresh encoder, so that nothing held over from a reading stopped midway leaks into this one.
  encoder_ = DisplayEncoder();
  book_box_->SetShownText(QString());
  // One character for each byte at most; the book's line breaks take one for two.
  book_box_->ReserveText(static_cast<qsizetype>(std::min<std::uint64_t>(book_size_, shown_limit_)));
  book_.emplace(std::move(book));
  try {
    LoadPiece();
  } catch (...) {
    StopLoading();
    throw;
  }
  // The first piece may already have ended the reading, and then the timer must not start.
  if (Loading()) loader_.start();
}

// Reads the next piece of the book into the box; at the end of the book, or of what the box
// shows of it, the reading stops.
void ViewAddressBookWindow::LoadPiece() {
  utf8_.clear();
  bool at_end = false;
  bool cut = false;
  // Pieces are taken whole, so a round may end somewhat past kPieceSize.
  for (std::size_t taken = 0; taken < kPieceSize;) {
    std::string_view piece = book_->NextPiece();
    if (piece.empty()) {
      at_end = true;
      break;
    }
    // The inner minimum keeps the subtraction from wrapping when the limit was lowered below what
    // is shown: 100 bytes shown with a limit of 60 leave room 0. With a limit of 10 and 8 shown, a
    // piece of 5 is cut to 2 bytes.
    const std::uint64_t room = shown_limit_ - std::min<std::uint64_t>(shown_, shown_limit_);
    if (piece.size() > room) {
      piece = piece.substr(0, room);
      cut = true;
    }
    encoder_.Feed(piece, utf8_);
    taken += piece.size();
    shown_ += piece.size();
    if (cut) break;
  }
  // The round ended just as the limit was reached. A book of exactly that length is whole, not
  // cut, so the reader is asked whether more follows; a limit of 10 and a book of 10 bytes leave
  // the caption plain.
  if (!at_end && !cut && shown_ >= shown_limit_) {
    at_end = book_->AtEnd();
    cut = !at_end;
  }
  if (at_end) encoder_.Finish(utf8_);
  book_box_->AppendShownText(QString::fromUtf8(utf8_.data(), static_cast<qsizetype>(utf8_.size())));
  if (at_end || cut) StopLoading(at_end);
}

void ViewAddressBookWindow::ContinueLoading() {
  Application::RunHandler([this] {
    try {
      LoadPiece();
    } catch (...) {
      // Without this the timer would fire again and meet the same reader after the error.
      StopLoading();
      throw;
    }
  });
}

// Stops a reading under way. Unless the whole book was read, the caption says how much of it
// the box shows.
void ViewAddressBookWindow::StopLoading(bool whole) {
  loader_.stop();
  // With no reading under way the caption stays as it is, so hiding the window after a complete
  // load adds no note to it.
  if (!book_) return;
  book_.reset();
  if (!whole) {
    // For example "View Address Book (the first 32.0 MiB of 40.0 MiB)".
    setWindowTitle(ToDisplay(Layout().caption) + QStringLiteral(" (the first ") + Size(shown_) +
                   QStringLiteral(" of ") + Size(book_size_) + QStringLiteral(")"));
  }
}

void ViewAddressBookWindow::hideEvent(QHideEvent* event) {
  StopLoading();
  Form::hideEvent(event);
}

namespace {

// Shift and the keypad flag, which the keypad's Enter carries, are let through; Return with Ctrl
// or Alt is not taken.
bool IsReturn(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

}  // namespace

bool ViewAddressBookWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == book_box_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    const qsizetype position = book_box_->PositionAt(point);
    // Below the last line is no line.
    const QRect line = book_box_->CharacterRect(position);
    bool chosen = false;
    if (mouse->button() == Qt::LeftButton && point.y() >= line.top() &&
        point.y() <= line.bottom()) {
      // The flag stays false unless an entry was really chosen, and the double click then goes on
      // to its usual handling. Return, below, is consumed whatever its line holds.
      Application::RunHandler([&] { chosen = ChooseEntryAt(position); });
    }
    if (chosen) return true;
  } else if (watched == book_box_ && event->type() == QEvent::KeyPress &&
             IsReturn(static_cast<QKeyEvent*>(event))) {
    Application::RunHandler([this] { ChooseEntryAt(book_box_->CaretPosition()); });
    event->accept();
    return true;
  }
  return Form::eventFilter(watched, event);
}

bool ViewAddressBookWindow::ChooseEntryAt(qsizetype position) {
  // A window made without a Windows can show the book but has nowhere to hand a choice.
  if (windows_ == nullptr) return false;
  const QString& shown = book_box_->toPlainText();
  position = std::clamp<qsizetype>(position, 0, shown.size());
  // The lines are counted in the book's bytes, as its reader counts them; the entry of a line
  // ends at most two lines after it.
  qsizetype end = position;
  // Moves past three line breaks, the end of the position's own line and of two more. In
  // "\nBob\n0101\n", position 0 gives 1, then 5, then 10. When the breaks run out, end turns
  // negative and the whole text is used.
  for (int line_breaks = 0; line_breaks < 3 && end >= 0; ++line_breaks) {
    end = shown.indexOf(QLatin1Char('\n'), end);
    if (end >= 0) ++end;
  }
  const std::string before = FromDisplay(shown.left(position));
  // Counts from 0: position 2 in that text has "\nB" before it, so the line is 1, the name's.
  const auto line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::optional<AddressEntry> entry =
      EntryOfLine(FromDisplay(end < 0 ? shown : shown.left(end)), line);
  if (!entry || entry->name.empty() || entry->name_cut) return false;
  // Only the name is passed on. The main window looks it up in the book again and takes the last
  // entry of that name, so with duplicates the key may differ from the one at the chosen line.
  if (!windows_->Get<MainWindow>()->ChooseCorrespondent(entry->name)) {
    throw Error("The address book has no entry for \"" + BytesToDisplay(entry->name) + "\"");
  }
  Close();
  return true;
}

}  // namespace quillnet::ui
