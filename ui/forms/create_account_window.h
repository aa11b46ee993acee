#pragma once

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

  // The boxes that handlers use; the buttons and labels are found by name (Controls()).
  Edit* NewUserName;
  Memo* Status;
  Memo* NewUserPublicKey;

  void OnGenerateKeyClicked();
  void OnSaveAccountClicked();

  // The clock that key generation reseeds from; the system clock unless replaced.
  void SetKeyClock(KeyClock clock) { key_clock_ = std::move(clock); }

 private:
  KeyClock key_clock_ = MillisecondsSinceMidnightUtc;
};

}  // namespace quillnet::ui
