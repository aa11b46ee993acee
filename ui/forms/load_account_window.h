#pragma once

#include <optional>

#include "core/account_file.h"
#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Load Account", opened by the main menu's "Load Personal Account" (EnterNewPersonalData1):
// reads an account file and hands the account to whoever opened the window.
class LoadAccountWindow : public Form {
 public:
  LoadAccountWindow();

  static const FormLayout& Layout();

  // The box that a handler uses; the buttons and labels are found by name (Controls()).
  Edit* LoadName;

  // Shows the window modally; returns the account loaded, or nothing when the window was closed
  // without loading one.
  std::optional<LoadedAccount> Ask();

  void OnLoadAccountClicked();

 private:
  std::optional<LoadedAccount> loaded_;
};

}  // namespace quillnet::ui
