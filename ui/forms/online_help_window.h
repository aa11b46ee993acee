#pragma once

#include "platform/form.h"

namespace quillnet::ui {

// TForm7 "Online Help", opened by the main menu's Contents1 ("Online Help").
// The program's built-in guide; its labels are found by name (Controls()).
class TForm7 : public Form {
 public:
  TForm7();

  static const FormLayout& Layout();

  void Button1Click();
};

}  // namespace quillnet::ui
