#pragma once

#include <cstddef>
#include <string>

#include "platform/form.h"
#include "platform/memo.h"

namespace quillnet::ui {

// "QUILLNET.DOC", opened by Online Help's "Read QUILLNET.DOC": the whole user guide, read-only.
class GuideWindow : public Form {
 public:
  GuideWindow();

  static const FormLayout& Layout();

  // Puts `guide` (UTF-8 text, any line breaks) into the box.
  void SetGuide(const std::string& guide);
  // Shows `guide` modally.
  void ShowGuide(const std::string& guide);

  Memo* GuideBox() const { return guide_box_; }

 private:
  Memo* const guide_box_;
};

inline constexpr char kGuideName[] = "QUILLNET.DOC";
// The most of a guide that is read; a longer file is refused.
inline constexpr std::size_t kGuideLimit = std::size_t{1} << 20;

// Where the installed QUILLNET.DOC is: the documentation folder of the installation the program
// runs from (share/doc/quillnet beside its bin folder).
std::string InstalledGuidePath();

// The user guide: QUILLNET.DOC of the current folder when there is one, else the installed copy
// at `installed`. Only a regular file is read, without waiting on anything else that stands
// under the name; the current folder's copy is found as every file of the folder is (a link
// only while it stays inside), the installed copy only under its own name, not through a link.
// Raises an error naming the file and its fault, or saying where it was looked for.
std::string ReadUserGuide(const std::string& installed);

}  // namespace quillnet::ui
