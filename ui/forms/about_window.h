#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/form.h"

namespace quillnet::ui {

// "About Quillnet": the program's name, version, makers and licence.
class TForm4 : public Form {
 public:
  TForm4();

  static const FormLayout& Layout();

  QLabel* Label1;
  QFrame* Panel1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QPushButton* Button1;

  void Button1Click();
};

}  // namespace quillnet::ui
