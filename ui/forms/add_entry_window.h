#pragma once

#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Add Entry", opened by the main menu's "Add Entry" (AddEntry1): adds a correspondent's screen
// name and public key to the address book.
class AddEntryWindow : public Form {
 public:
  AddEntryWindow();

  static const FormLayout& Layout();

  // The boxes that a handler uses; the buttons and labels are found by name (Controls()).
  Edit* User;
  Edit* userkey;

  void OnAddEntryClicked();
};

}  // namespace quillnet::ui
