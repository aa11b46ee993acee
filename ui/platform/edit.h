#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

namespace quillnet::ui {

// A one-line text box whose text is single-byte text. The C1 controls it may hold are drawn as
// the Memo draws them (InstallControlBoxes in platform/text_layout.h).
class Edit : public QLineEdit {
 public:
  explicit Edit(QWidget* parent = nullptr);

  std::string Text() const;
  void SetText(std::string_view bytes);
};

}  // namespace quillnet::ui
