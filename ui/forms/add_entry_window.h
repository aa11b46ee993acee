#pragma once

#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// TForm6 "Add Entry", opened by the main menu's AddEntry1 ("Add Entry").
// Adds a correspondent's screen name and public key to the address book.
class TForm6 : public Form {
 public:
  TForm6();

  static const FormLayout& Layout();

  // The boxes that a handler uses; the buttons and labels are found by name (Controls()).
  Edit* User;
  Edit* userkey;

  void Button1Click();
  void Button2Click();
};

}  // namespace quillnet::ui
