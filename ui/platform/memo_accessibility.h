#pragma once

#include <functional>

class QAccessibleEvent;

namespace quillnet::ui {

// Makes screen readers find each Memo as an editable text with the text interfaces, through
// which they read its text, its caret and selection, and edit it.
void InstallMemoAccessibility();

// Whether anyone listens to what the boxes announce: a screen reader, or a listener set below.
bool MemoAnnouncementsHeard();
// Tells the screen reader, and the listener if one is set, of a change in a box.
void AnnounceMemoChange(QAccessibleEvent* event);
// Hears every announcement of every box instead of the screen reader (none: the screen reader
// again). Tests listen this way, as the offscreen platform has no screen reader.
void SetMemoAnnouncementListener(std::function<void(QAccessibleEvent*)> listener);

}  // namespace quillnet::ui
