#pragma once

namespace quillnet::ui {

// Makes screen readers find each Memo as an editable text with the text interfaces, through
// which they read its text, its caret and selection, and edit it.
void InstallMemoAccessibility();

}  // namespace quillnet::ui
