#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

namespace quillnet::ui {

// A one-line text box whose text is single-byte text.
class Edit : public QLineEdit {
 public:
  explicit Edit(QWidget* parent = nullptr) : QLineEdit(parent) {}

  std::string Text() const;
  void SetText(std::string_view bytes);
};

}  // namespace quillnet::ui
