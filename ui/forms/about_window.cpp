#include "forms/about_window.h"

#include <string>
#include <utility>

#include "core/version.h"

namespace quillnet::ui {
namespace {

constexpr int kDetailsLeft = 16;

ControlRow DetailLine(const char* name, std::string text, int top) {
  return Control(ControlKind::Label, name, std::move(text)).In("Panel1").At(kDetailsLeft, top);
}

}  // namespace

const FormLayout& TForm4::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form4",
      .caption = "About Quillnet",
      .client_width = 346,
      .client_height = 222,
      .main_window = false,
      .controls =
          {
              // The first panel has no name of its own; its label refers to it by its row.
              Control(BorderedPanel, "").At(8, 8).Size(329, 41),
              Control(Label, "Label1", "The Quillnet developers")
                  .In("#0")
                  .At(32, 8)
                  .Coloured(Colour::Navy)
                  .Bold(),
              Control(Panel, "Panel1").At(8, 56).Size(329, 129),
              Control(Label, "Label2", "Quillnet ")
                  .In("Panel1")
                  .At(80, 8)
                  .Coloured(Colour::Maroon)
                  .Bold(),
              Control(Label, "Label3", std::string("Version ") + kVersion)
                  .In("Panel1")
                  .At(184, 8)
                  .Bold(),
              DetailLine("Label4", "Quillnet", 24),
              DetailLine("Label5", std::string("Version ") + kVersion, 40),
              DetailLine("Label6", "Scrambles the text of e-mail messages under a shared key.", 56)
                  .Coloured(Colour::Navy),
              DetailLine("Label7", "Licence: MIT", 72).Coloured(Colour::Navy).Underlined(),
              DetailLine("Label8", "Copyright (c) The Quillnet developers", 88),
              DetailLine("Label9", "Provided as is, without warranty of any kind.", 104),
              Control(Button, "Button1", "OK").At(136, 192).Size(75, 25),
          },
      .menu = {},
  };
  return layout;
}

TForm4::TForm4() : Form(Layout()) { OnClick("Button1", &TForm4::Button1Click); }

// "OK"
void TForm4::Button1Click() { Close(); }

}  // namespace quillnet::ui
