#pragma once

#include <QLabel>
#include <QPushButton>

#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Add Entry": adds a correspondent's screen name and public key to the address book.
class TForm6 : public Form {
 public:
  TForm6();

  static const FormLayout& Layout();

  QLabel* Label4;
  QLabel* Label3;
  QLabel* Label1;
  Edit* User;
  QLabel* Label2;
  Edit* userkey;
  QPushButton* Button1;
  QPushButton* Button2;

  void Button1Click();
  void Button2Click();
};

}  // namespace quillnet::ui
