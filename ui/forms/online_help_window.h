#pragma once

#include <QLabel>
#include <QPushButton>

#include "platform/form.h"

namespace quillnet::ui {

// "Online Help": the program's built-in guide.
class TForm7 : public Form {
 public:
  TForm7();

  static const FormLayout& Layout();

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QLabel* Label17;
  QLabel* Label18;
  QLabel* Label19;
  QLabel* Label20;
  QLabel* Label21;
  QPushButton* Button1;

  void Button1Click();
};

}  // namespace quillnet::ui
