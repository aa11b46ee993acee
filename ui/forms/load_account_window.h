#pragma once

#include <QPushButton>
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

  Edit* ScreenNameBox() const { return screen_name_box_; }

  // Shows the window modally; returns the account loaded, or nothing when the window was closed
  // without loading one.
  std::optional<LoadedAccount> Ask();

  // Puts the screen name last loaded, in this run or an earlier one, into an empty name box,
  // selected, so that typing replaces it and Return loads it; nothing where none is remembered.
  void OfferLastScreenName();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnLoadClicked();

  Edit* const screen_name_box_;
  QPushButton* const load_button_;
  std::optional<LoadedAccount> loaded_;
  bool offered_ = false;  // the name box holds the name offered, untouched yet
};

}  // namespace quillnet::ui
