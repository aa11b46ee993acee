#include "forms/about_window.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/version.h"
#include "generated/texts.h"

namespace quillnet::ui {
namespace {

constexpr int kDetailsLeft = 16;

// Where a line of the window stands; its text and look come from texts/about.txt, line by line
// in the same order. The first panel has no name of its own; its label refers to it by its row.
struct AboutPlace {
  const char* name;
  const char* panel;
  int left;
  int top;
};

constexpr AboutPlace DetailLine(const char* name, int top) {
  return {name, "Panel1", kDetailsLeft, top};
}

constexpr AboutPlace kAboutPlaces[] = {
    {"Label1", "#0", 32, 8},  {"Label2", "Panel1", 80, 8}, {"Label3", "Panel1", 184, 8},
    DetailLine("Label4", 24), DetailLine("Label5", 40),    DetailLine("Label6", 56),
    DetailLine("Label7", 72), DetailLine("Label8", 88),    DetailLine("Label9", 104),
};
static_assert(std::size(kAboutPlaces) == std::size(texts::kAboutLines),
              "every line of texts/about.txt needs its place in the window");

// The text with the program's version for @VERSION@.
std::string WithVersion(std::string_view text) {
  std::string out(text);
  constexpr std::string_view kMarker = "@VERSION@";
  for (auto at = out.find(kMarker); at != std::string::npos; at = out.find(kMarker, at)) {
    out.replace(at, kMarker.size(), kVersion);
    at += std::string_view(kVersion).size();
  }
  return out;
}

// The look of each kind of line; the product line is the program's name, then its version.
ControlRow Styled(ControlRow row, std::string_view kind, bool first_of_kind) {
  if (kind == "maker") return row.Coloured(Colour::Navy).Bold();
  if (kind == "product") return first_of_kind ? row.Coloured(Colour::Maroon).Bold() : row.Bold();
  if (kind == "summary") return row.Coloured(Colour::Navy);
  if (kind == "licence") return row.Coloured(Colour::Navy).Underlined();
  if (kind == "detail") return row;
  throw std::logic_error("About has no look for the kind " + std::string(kind));
}

}  // namespace

const FormLayout& AboutWindow::Layout() {
  using enum ControlKind;
  static const FormLayout layout = [] {
    FormLayout made{
        .name = "Form4",
        .caption = "About Quillnet",
        .client_width = 346,
        .client_height = 222,
        .main_window = false,
        .controls =
            {
                Control(BorderedPanel, "").At(8, 8).Size(329, 41),
                Control(Panel, "Panel1").At(8, 56).Size(329, 129),
            },
        .menu = {},
    };
    std::string_view previous_kind;
    for (std::size_t i = 0; i < std::size(kAboutPlaces); ++i) {
      const AboutPlace& place = kAboutPlaces[i];
      const texts::Text& line = texts::kAboutLines[i];
      ControlRow row = Control(Label, place.name, WithVersion(line.text))
                           .In(place.panel)
                           .At(place.left, place.top);
      made.controls.push_back(Styled(std::move(row), line.kind, line.kind != previous_kind));
      previous_kind = line.kind;
    }
    made.controls.push_back(
        Control(Button, "Button1", "OK").At(136, 192).Size(75, 25).ClosesWindow());
    return made;
  }();
  return layout;
}

AboutWindow::AboutWindow() : Form(Layout()) {}

}  // namespace quillnet::ui
