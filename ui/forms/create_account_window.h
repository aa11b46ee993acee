#pragma once

#include <QPushButton>

#include "core/keys/key_generator.h"
#include "platform/edit.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// "Add Account", opened by the main menu's "Create A New Account" (Delete1): generates a new key
// and saves it as an account file under a screen name.
class CreateAccountWindow : public Form {
 public:
  CreateAccountWindow();

  static const FormLayout& Layout();

  Edit* ScreenNameBox() const { return screen_name_box_; }
  // Shows how far key generation has come.
  Memo* ProgressBox() const { return progress_box_; }
  Memo* NewKeyBox() const { return new_key_box_; }

  // The clock that key generation reseeds from; the system clock unless replaced.
  void SetKeyClock(KeyClock clock) { key_clock_ = std::move(clock); }

 private:
  void OnGenerateKeyClicked();
  void OnSaveAccountClicked();

  Edit* const screen_name_box_;
  Memo* const progress_box_;
  Memo* const new_key_box_;
  QPushButton* const generate_button_;
  QPushButton* const save_button_;
  KeyClock key_clock_ = MillisecondsSinceMidnightUtc;
};

}  // namespace quillnet::ui
