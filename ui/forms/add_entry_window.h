#pragma once

#include <QPushButton>
#include <string>

#include "forms/windows.h"
#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Add Entry", opened by the main menu's "Add Entry" (AddEntry1): adds a correspondent's screen
// name and public key to the address book, and says in the main window's Status line what it did.
//
// Before anything is written, a screen name or key that would break the book, an empty name and
// a key box holding no key at all are refused; a key that is not 32 digits of 0 and 1, and a
// name the book holds already, are added only when the user answers Yes. Where there is no book
// yet, the user is asked whether to create an empty one, readable by the user alone. Once the
// entry is added the boxes are emptied, ready for the next one.
class AddEntryWindow : public Form {
 public:
  explicit AddEntryWindow(const Windows& windows);

  static const FormLayout& Layout();

  Edit* ScreenNameBox() const { return screen_name_box_; }
  Edit* PublicKeyBox() const { return public_key_box_; }

 private:
  void OnAddEntryClicked();

  Edit* const screen_name_box_;
  Edit* const public_key_box_;
  QPushButton* const add_button_;
  const Windows& windows_;
};

// The folder whose address book the windows use, the current one, as the user reads its name.
std::string AddressBookFolder();

}  // namespace quillnet::ui
