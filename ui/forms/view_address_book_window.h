#pragma once

#include <QLabel>
#include <QPushButton>

#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// "View Address Book": shows the whole address book as text to copy keys from.
class TForm5 : public Form {
 public:
  TForm5();

  static const FormLayout& Layout();

  Memo* AddressBook;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* Button1;
  QPushButton* Button2;

  void Button1Click();
  void Button2Click();
};

}  // namespace quillnet::ui
