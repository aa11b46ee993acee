#include "forms/add_entry_window.h"

#include <string>

#include "core/address_book.h"
#include "platform/message_box.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {

const FormLayout& AddEntryWindow::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form6",
      .caption = "Add Entry",
      .client_width = 386,
      .client_height = 185,
      .main_window = false,
      .controls =
          {
              Control(Label, "Label4", "Note:  ").At(32, 24).Coloured(Colour::Red).Bold(),
              Control(Label, "Label3",
                      "Enter the Screen Name and Public Key to add to your Addresses")
                  .At(72, 24),
              Control(Label, "Label1", "User's Screen Name").At(8, 80).Names("User"),
              Control(Edit, "User").At(112, 72).Size(89, 21),
              Control(Label, "Label2", "User's Public Key").At(24, 120).Names("userkey"),
              Control(Edit, "userkey").At(112, 112).Size(265, 21),
              Control(Button, "Button1", "Add Entry").At(96, 152).Size(75, 25).Default(),
              Control(Button, "Button2", "Cancel").At(224, 152).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

AddEntryWindow::AddEntryWindow()
    : Form(Layout()), User(Controls().Get<Edit>("User")), userkey(Controls().Get<Edit>("userkey")) {
  OnClick("Button1", &AddEntryWindow::OnAddEntryClicked);
}

void AddEntryWindow::OnAddEntryClicked() {
  const std::string name = User->Text();
  const std::string key = userkey->Text();
  // Another program may hold the book for a few seconds; the window is not held up meanwhile.
  RunAside([&name, &key] { AppendAddressEntry(name, key); });
  MessageBox::Show(ToDisplay("Address Book is updated."), ToDisplay("Update Complete"));
  Close();
}

}  // namespace quillnet::ui
