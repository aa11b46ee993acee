#pragma once

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "forms/forms.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// The main window: the loaded account, the correspondent's key, the message and its result,
// and the menu that leads to every other window.
class TForm1 : public Form {
 public:
  explicit TForm1(const Forms& forms);

  static const FormLayout& Layout();

  QLabel* Image1;
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  Memo* UserName;
  Memo* RemoteName;
  Memo* UserPublicKey;
  Memo* RemotePublicKey;
  Memo* StatusInformation;
  Memo* InputBox;
  QPushButton* EncryptButton;
  QPushButton* DecryptButton;
  Memo* OutputBox;

  QAction* Quillnet1;
  QAction* Help1;
  QAction* EnterNewPersonalData1;
  QAction* Delete1;
  QAction* Exit1;
  QAction* AddressBook1;
  QAction* AddEntry1;
  QAction* ViewBook1;
  QAction* Help2;
  QAction* Contents1;
  QAction* About1;

  void EncryptButtonClick();
  void DecryptButtonClick();
  void EnterNewPersonalData1Click();
  void Delete1Click();
  void Exit1Click();
  void AddEntry1Click();
  void ViewBook1Click();
  void Contents1Click();
  void About1Click();

 private:
  const Forms& forms_;
};

}  // namespace quillnet::ui
