#pragma once

#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// TForm5 "View Address Book", opened by the main menu's ViewBook1 ("View Book").
// Shows the whole address book as text to copy keys from.
class TForm5 : public Form {
 public:
  TForm5();

  static const FormLayout& Layout();

  // The box that a handler uses; the buttons and labels are found by name (Controls()).
  Memo* AddressBook;

  void Button1Click();
  void Button2Click();
};

}  // namespace quillnet::ui
