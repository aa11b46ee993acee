#pragma once

#include "core/key_generator.h"
#include "platform/edit.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// TForm2 "Add Account", opened by the main menu's Delete1 ("Create A New Account").
// Generates a new key and saves it under a screen name.
class TForm2 : public Form {
 public:
  TForm2();

  static const FormLayout& Layout();

  // The boxes that handlers use; the buttons and labels are found by name (Controls()).
  Edit* NewUserName;
  Memo* Status;
  Memo* NewUserPublicKey;

  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

  // The clock that key generation reseeds from; the system clock unless replaced.
  void SetKeyClock(KeyClock clock) { key_clock_ = std::move(clock); }

 private:
  void AppendAndShow(Memo* box, std::string_view bytes);

  KeyClock key_clock_ = MillisecondsSinceMidnightUtc;
};

}  // namespace quillnet::ui
