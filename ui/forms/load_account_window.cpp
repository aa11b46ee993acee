#include "forms/load_account_window.h"

#include <utility>

namespace quillnet::ui {

const FormLayout& LoadAccountWindow::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form3",
      .caption = "Load Account",
      .client_width = 414,
      .client_height = 192,
      .main_window = false,
      .controls =
          {
              Control(Label, "Label2", "Load Account:  ").At(32, 24).Coloured(Colour::Red),
              Control(Label, "Label3", "Enter the Screen Name for an account you have generated")
                  .At(120, 24),
              Control(Label, "Label4",
                      "If you are importing a user account, the account file must be")
                  .At(120, 40),
              Control(Label, "Label5", "in the same directory (folder) as Quillnet.").At(120, 56),
              Control(Label, "Label1", "Enter Screen Name").At(72, 112).Names("LoadName"),
              Control(Edit, "LoadName").At(176, 104).Size(121, 21),
              Control(Button, "Button1", "Load Account").At(104, 152).Size(99, 25).Default(),
              Control(Button, "Button2", "Cancel").At(248, 152).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

LoadAccountWindow::LoadAccountWindow()
    : Form(Layout()), LoadName(Controls().Get<Edit>("LoadName")) {
  OnClick("Button1", &LoadAccountWindow::OnLoadAccountClicked);
}

std::optional<LoadedAccount> LoadAccountWindow::Ask() {
  loaded_.reset();
  ShowModal();
  return std::exchange(loaded_, std::nullopt);
}

// An account that cannot be loaded raises its error here; the window stays open.
void LoadAccountWindow::OnLoadAccountClicked() {
  loaded_ = LoadAccount(LoadName->Text());
  Close();
}

}  // namespace quillnet::ui
