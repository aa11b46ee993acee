/*
 * Builds the help window from two parallel tables, the positions here and the generated texts with
 * their kinds, and joins them index by index into label rows. The joined layout is made once and
 * shared by every later call. The constructor hands it to Form, which makes the controls, and then
 * fetches the one button that has a handler here. A click on that button reads the user guide from
 * the stored path and passes it to the guide window.
 */
#include "forms/online_help_window.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generated/texts.h"

namespace quillnet::ui {
namespace {

constexpr ControlName<QPushButton> kReadGuideButton{"ReadGuideButton"};

// Where a line of the help stands; its text and look come from texts/online-help.txt, line by
// line in the same order.
struct HelpPlace {
  const char* name;
  int left;
  int top;
};

constexpr HelpPlace HelpLine(const char* name, int left, int top) { return {name, left, top}; }

constexpr HelpPlace kHelpPlaces[] = {
    HelpLine("Label1", 96, 8),     HelpLine("Label2", 16, 40),    HelpLine("Label3", 72, 56),
    HelpLine("Label4", 72, 72),    HelpLine("Label5", 16, 88),    HelpLine("Label6", 72, 104),
    HelpLine("Label7", 72, 120),   HelpLine("Label8", 16, 136),   HelpLine("Label9", 72, 152),
    HelpLine("Label10", 16, 168),  HelpLine("Label11", 72, 184),  HelpLine("Label12", 72, 200),
    HelpLine("Label13", 152, 224), HelpLine("Label14", 72, 240),  HelpLine("Label15", 72, 256),
    HelpLine("Label16", 72, 272),  HelpLine("Label17", 96, 288),  HelpLine("Label18", 72, 304),
    HelpLine("Label19", 96, 320),  HelpLine("Label20", 120, 336), HelpLine("Label21", 8, 360),
};
static_assert(std::size(kHelpPlaces) == std::size(texts::kOnlineHelpLines),
              "every line of texts/online-help.txt needs its place in the window");

// The look of each kind of entry of the help.
ControlRow Styled(ControlRow row, std::string_view kind) {
  if (kind == "title") return row.Coloured(Colour::Navy).Bold().Underlined().PixelSize(16);
  if (kind == "topic" || kind == "instructions") return row.Coloured(Colour::Red);
  if (kind == "steps") return row.Coloured(Colour::Navy);
  if (kind == "important") return row.Coloured(Colour::Red).Bold();
  if (kind == "text" || kind == "step") return row;
  // Thrown while the layout is first being built. A static whose initialiser throws stays unmade,
  // so the next call of Layout() tries again.
  throw std::logic_error("online help has no look for the kind " + std::string(kind));
}

std::vector<ControlRow> HelpRows() {
  std::vector<ControlRow> rows;
  for (std::size_t i = 0; i < std::size(kHelpPlaces); ++i) {
    const HelpPlace& place = kHelpPlaces[i];
    ControlRow row = Control(ControlKind::Label, place.name).At(place.left, place.top);
    row.text = texts::kOnlineHelpLines[i].text;
    rows.push_back(Styled(std::move(row), texts::kOnlineHelpLines[i].kind));
  }
  return rows;
}

}  // namespace

const FormLayout& OnlineHelpWindow::Layout() {
  static const FormLayout layout = [] {
    FormLayout made{
        .name = "Form7",
        .caption = "Online Help",
        .client_width = 441,
        .client_height = 422,
        .main_window = false,
        .controls = HelpRows(),
        .menu = {},
    };
    // HelpRows() gives only the labels, so the buttons are appended after them. This one closes
    // the window by its layout alone and needs no handler.
    made.controls.push_back(
        Control(ControlKind::Button, "Button1", "OK").At(192, 384).Size(75, 25).ClosesWindow());
    made.controls.push_back(
        Control(kReadGuideButton, "Read QUILLNET.DOC").At(296, 384).Size(129, 25));
    return made;
  }();
  return layout;
}

OnlineHelpWindow::OnlineHelpWindow(const Windows& windows)
    : Form(Layout()),
      read_guide_button_(Controls().Get(kReadGuideButton)),
      windows_(windows),
      installed_guide_(InstalledGuidePath()) {
  OnClick(read_guide_button_, &OnlineHelpWindow::OnReadGuideClicked);
}

// Both the path and the guide window are looked up at the click, so a path set after construction
// counts. If reading the guide throws, ShowGuide is not called.
void OnlineHelpWindow::OnReadGuideClicked() { Guide().ShowGuide(ReadUserGuide(installed_guide_)); }

}  // namespace quillnet::ui
