#pragma once

#include "platform/form.h"

namespace quillnet::ui {

// "About Quillnet", opened by the main menu's "About" (About1): the program's name, version,
// makers and licence. Its labels are found by name (Controls()); its OK button closes it.
class AboutWindow : public Form {
 public:
  AboutWindow();

  static const FormLayout& Layout();
};

}  // namespace quillnet::ui
