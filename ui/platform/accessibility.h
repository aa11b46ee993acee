#pragma once

namespace quillnet::ui {

// Makes screen readers take the main window for a window of its own (a frame), not a dialog:
// it is a QDialog underneath, as every window here is, but it is what the program is.
void InstallMainWindowRole();

// The property that marks the main window.
inline constexpr char kMainWindowProperty[] = "quillnetMainWindow";

}  // namespace quillnet::ui
