#pragma once

#include "forms/forms.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// TForm1 "Quillnet", the main window: shown at start-up; its menu opens every other window.
// It holds the loaded account, the correspondent's key, the message and its result.
class TForm1 : public Form {
 public:
  explicit TForm1(const Forms& forms);

  static const FormLayout& Layout();

  // The controls that handlers use, its own and the "Load Account" window's; the rest of the
  // layout table is found by name (Controls(), MenuItem()).
  Memo* UserName;
  Memo* UserPublicKey;
  Memo* RemotePublicKey;
  Memo* InputBox;
  Memo* OutputBox;
  // Checked: Encrypt gives the mail-safe form of the scrambled message instead of its display
  // form. The choice is remembered in the user's settings.
  QAction* MailSafeOutput1;

  void EncryptButtonClick();
  void DecryptButtonClick();
  void EnterNewPersonalData1Click();
  void Delete1Click();
  void MailSafeOutput1Click();
  void Exit1Click();
  void AddEntry1Click();
  void ViewBook1Click();
  void Contents1Click();
  void About1Click();

 private:
  const Forms& forms_;
};

}  // namespace quillnet::ui
