#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "key_generator.h"
#include "platform/edit.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// "Add Account": generates a new key and saves it under a screen name.
class TForm2 : public Form {
 public:
  TForm2();

  static const FormLayout& Layout();

  QGroupBox* GroupBox1;
  QLabel* Label1;
  Edit* NewUserName;
  QPushButton* Button1;
  Memo* Status;
  Memo* NewUserPublicKey;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;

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
