/*
 * Converts single-byte text to shown text on the way in and back on the way out.
 */
#include "platform/edit.h"

#include "platform/single_byte_text.h"

namespace quillnet::ui {

std::string Edit::Text() const { return FromDisplay(text()); }

void Edit::SetText(std::string_view bytes) { setText(ToDisplay(bytes)); }

}  // namespace quillnet::ui
