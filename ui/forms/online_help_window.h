#pragma once

#include <QPushButton>
#include <memory>
#include <string>

#include "forms/guide_window.h"
#include "forms/windows.h"
#include "platform/form.h"

namespace quillnet::ui {

// "Online Help", opened by the main menu's "Online Help" (Contents1): the program's short guide,
// made from texts/online-help.txt, and a button that shows the whole user guide, QUILLNET.DOC.
// Its labels are found by name (Controls()); its OK button closes it.
class OnlineHelpWindow : public Form {
 public:
  // A window that shows the guide in the GuideWindow of `windows`.
  explicit OnlineHelpWindow(const Windows& windows);

  static const FormLayout& Layout();

  GuideWindow& Guide() const { return *windows_.Get<GuideWindow>(); }
  // Where the installed QUILLNET.DOC is looked for; a test points it elsewhere.
  void SetInstalledGuide(std::string path) { installed_guide_ = std::move(path); }

 private:
  // Shows QUILLNET.DOC (ReadUserGuide) in a window of its own.
  void OnReadGuideClicked();

  QPushButton* const read_guide_button_;
  const Windows& windows_;
  std::string installed_guide_;
};

}  // namespace quillnet::ui
