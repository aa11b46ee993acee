#pragma once

#include "core/account_file.h"
#include "forms/windows.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// The main window, "Quillnet": shown at start-up; its menu opens every other window. It holds
// the loaded account, the correspondent's key, the message and its result.
class MainWindow : public Form {
 public:
  explicit MainWindow(const Windows& windows);

  static const FormLayout& Layout();

  // The controls that handlers use; the rest of the layout table is found by name (Controls(),
  // MenuItem()).
  Memo* UserName;
  Memo* UserPublicKey;
  Memo* RemotePublicKey;
  Memo* InputBox;
  Memo* OutputBox;
  // Checked: Encrypt gives the mail-safe form of the scrambled message instead of its display
  // form. The choice is remembered in the user's settings.
  QAction* MailSafeOutput1;

  void OnEncryptClicked();
  void OnDecryptClicked();
  void OnLoadPersonalAccountChosen();
  void OnCreateAccountChosen();
  void OnMailSafeOutputChosen();
  void OnExitChosen();
  void OnAddEntryChosen();
  void OnViewBookChosen();
  void OnOnlineHelpChosen();
  void OnAboutChosen();

  // Shows `account` as the one whose key decrypts.
  void ShowAccount(const LoadedAccount& account);

 private:
  const Windows& windows_;
};

}  // namespace quillnet::ui
