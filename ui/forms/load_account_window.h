#pragma once

#include <QLabel>
#include <QPushButton>

#include "forms/forms.h"
#include "platform/edit.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Load Account": reads an account file and puts the account into the main window.
class TForm3 : public Form {
 public:
  explicit TForm3(const Forms& forms);

  static const FormLayout& Layout();

  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label1;
  Edit* LoadName;
  QPushButton* Button1;
  QPushButton* Button2;

  void Button1Click();
  void Button2Click();

 private:
  const Forms& forms_;
};

}  // namespace quillnet::ui
