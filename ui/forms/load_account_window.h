#pragma once

#include <optional>

#include "core/files/account_file.h"
#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Load Account", opened by the main menu's "Load Personal Account" (EnterNewPersonalData1):
// reads an account file and hands the account to whoever opened the window. The screen name last
// loaded is remembered in the user's settings and offered, selected, when the program starts
// again.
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
  // Puts the screen name last loaded, in this run or an earlier one, into an empty LoadName,
  // selected, so that typing replaces it and Return loads it; nothing where none is remembered.
  void OfferLastScreenName();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<LoadedAccount> loaded_;
  bool offered_ = false;  // LoadName holds the name offered, untouched yet
};

}  // namespace quillnet::ui
