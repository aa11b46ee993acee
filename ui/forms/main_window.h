#pragma once

#include <QPushButton>
#include <optional>
#include <string>

#include "core/files/account_file.h"
#include "forms/windows.h"
#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

class CorrespondentCompleter;

// The main window, "Quillnet": shown at start-up; its menu opens every other window. It holds
// the loaded account, the correspondent's key, the message and its result.
class MainWindow : public Form {
 public:
  explicit MainWindow(const Windows& windows);
  ~MainWindow() override;

  static const FormLayout& Layout();

  // The loaded account's screen name and key.
  Memo* ScreenNameBox() const { return screen_name_box_; }
  Memo* PublicKeyBox() const { return public_key_box_; }
  // The correspondent's screen name, which completes the address book's names, and key.
  Memo* CorrespondentNameBox() const { return correspondent_name_box_; }
  Memo* CorrespondentKeyBox() const { return correspondent_key_box_; }
  // The message, and what Encrypt or Decrypt made of it.
  Memo* InputBox() const { return input_box_; }
  Memo* OutputBox() const { return output_box_; }
  // Checked: Encrypt gives the mail-safe form of the scrambled message instead of its display
  // form. The choice is remembered in the user's settings.
  QAction* MailSafeOutputItem() const { return mail_safe_output_item_; }

  // Shows `account` as the one whose key decrypts.
  void ShowAccount(const LoadedAccount& account);

  // Makes the address book's `screen_name` the correspondent, as the companion's --to finds it
  // (CorrespondentKey): RemoteName shows the name, RemotePublicKey the key of its last entry, and
  // StatusInformation says so, and how many entries there were. Returns false, changing nothing,
  // where the book holds no entry of that name or there is no book; raises the book's errors.
  bool ChooseCorrespondent(const std::string& screen_name);
  // Says in StatusInformation what the last step did.
  void ShowStatus(const std::string& utf8);

 private:
  void OnEncryptClicked();
  void OnDecryptClicked();
  void OnCopyOutputClicked();
  void OnCopyKeyClicked();
  void OnLoadAccountChosen();
  void OnCreateAccountChosen();
  void OnMailSafeOutputChosen();
  void OnExitChosen();
  void OnAddEntryChosen();
  void OnViewBookChosen();
  void OnOnlineHelpChosen();
  void OnAboutChosen();
  // RemoteName's text handed over by its completer: the correspondent of that name, if any.
  void OnRemoteNameGiven(const QString& name);

  // The key a box holds, to scramble or restore with: a box that holds nothing meant as a key is
  // refused with an error naming it and saying `what_to_do`; one that is no key of 32 digits of 0
  // and 1 is used only when the user answers `question` with Yes (nullopt for No).
  std::optional<std::string> KeyToUse(const Memo& box, const char* what_to_do,
                                      const char* question);
  // Puts the whole text of `box` on the clipboard and says `copied`, or, for an empty box, says
  // `nothing` and leaves the clipboard alone.
  void CopyToClipboard(const Memo& box, const char* copied, const char* nothing);

  // " for NAME" while RemotePublicKey holds `key` as it was chosen with the name RemoteName
  // still shows; else nothing.
  std::string CorrespondentOfKey(const std::string& key) const;

  Memo* const screen_name_box_;
  Memo* const public_key_box_;
  QPushButton* const copy_key_button_;
  Memo* const correspondent_name_box_;
  Memo* const correspondent_key_box_;
  Memo* const status_line_;
  Memo* const input_box_;
  QPushButton* const encrypt_button_;
  QPushButton* const decrypt_button_;
  Memo* const output_box_;
  QPushButton* const copy_output_button_;
  QAction* const mail_safe_output_item_;
  const Windows& windows_;
  CorrespondentCompleter* remote_names_;
  // The correspondent last chosen by name, and the key that came with it.
  struct Chosen {
    std::string name;
    std::string key;
  };
  std::optional<Chosen> correspondent_;
};

}  // namespace quillnet::ui
