#pragma once

#include "platform/form.h"

namespace quillnet::ui {

// TForm4 "About Quillnet", opened by the main menu's About1 ("About").
// The program's name, version, makers and licence; its labels are found by name (Controls()).
class TForm4 : public Form {
 public:
  TForm4();

  static const FormLayout& Layout();

  void Button1Click();
};

}  // namespace quillnet::ui
