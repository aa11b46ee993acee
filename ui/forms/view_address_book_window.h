#pragma once

#include <QPushButton>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/files/text_file.h"
#include "core/message/display_codec.h"
#include "forms/windows.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// "View Address Book", opened by the main menu's "View Book" (ViewBook1): shows the address book,
// read-only, as text to copy keys from. A double click on a line of an entry (its empty line, its
// name or its key), or Return on it, makes that name the main window's correspondent, as typing
// it into RemoteName does, and closes the window.
//
// The book is read into the box a piece at a time between events, so that the window is drawn
// and its buttons work while a big book arrives; a book of up to a piece is shown at once. The
// box shows at most ShownLimit() bytes of the book; the caption says how much of a longer book
// is shown, or of one whose reading the OK button or the close box stopped.
class ViewAddressBookWindow : public Form {
 public:
  ViewAddressBookWindow();
  // A window that hands the entry chosen to the main window of `windows`.
  explicit ViewAddressBookWindow(const Windows& windows);

  static const FormLayout& Layout();

  // The most of a book the box shows, and how much is read between two events.
  static constexpr std::size_t kShownLimit = std::size_t{32} << 20;
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;

  Memo* BookBox() const { return book_box_; }

  // Makes the entry whose line holds the character at `position` of the box the main window's
  // correspondent, and closes the window; false, doing nothing, on a line of no entry.
  bool ChooseEntryAt(qsizetype position);

  // Whether the book is still being read into the box.
  bool Loading() const { return book_.has_value(); }
  std::size_t ShownLimit() const { return shown_limit_; }
  // Lets a test show books bigger than the limit without making them as big as the real one.
  void SetShownLimit(std::size_t bytes) { shown_limit_ = bytes; }

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnDisplayAddressBookClicked();
  void LoadPiece();
  void ContinueLoading();
  void StopLoading(bool whole = false);

  Memo* const book_box_;
  QPushButton* const display_button_;
  const Windows* windows_ = nullptr;
  std::size_t shown_limit_ = kShownLimit;
  QTimer loader_;
  std::optional<TextReader> book_;
  std::uint64_t book_size_ = 0;  // the size of the file being read
  std::uint64_t shown_ = 0;      // bytes of it in the box
  DisplayEncoder encoder_;
  std::string utf8_;
};

}  // namespace quillnet::ui
