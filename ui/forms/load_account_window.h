#pragma once

#include "forms/forms.h"
#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// TForm3 "Load Account", opened by the main menu's EnterNewPersonalData1 ("Load Personal Account").
// Reads an account file and puts the account into the main window.
class TForm3 : public Form {
 public:
  explicit TForm3(const Forms& forms);

  static const FormLayout& Layout();

  // The box that a handler uses; the buttons and labels are found by name (Controls()).
  Edit* LoadName;

  void Button1Click();
  void Button2Click();

 private:
  const Forms& forms_;
};

}  // namespace quillnet::ui
