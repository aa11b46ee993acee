/*
 * Holds Qt display text, converting from and to single bytes at each call.
 */
#include "platform/edit.h"

#include "platform/single_byte_text.h"
#include "platform/text_layout.h"

namespace quillnet::ui {

Edit::Edit(QWidget* parent) : QLineEdit(parent) { InstallControlBoxes(); }

std::string Edit::Text() const { return FromDisplay(text()); }

// setText also drops the selection and undo history.
void Edit::SetText(std::string_view bytes) { setText(ToDisplay(bytes)); }

}  // namespace quillnet::ui
