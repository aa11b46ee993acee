#include "forms/view_address_book_window.h"

#include "core/address_book.h"
#include "platform/single_byte_text.h"

namespace quillnet::ui {

const FormLayout& TForm5::Layout() {
  using enum ControlKind;
  static const FormLayout layout{
      .name = "Form5",
      .caption = "View Address Book",
      .client_width = 491,
      .client_height = 311,
      .main_window = false,
      .controls =
          {
              Control(Memo, "AddressBook", "AddressBook")
                  .At(8, 8)
                  .Size(473, 209)
                  .ScrollBar()
                  .Spoken("Address book"),
              Control(Label, "Label1", "Note:  ").At(16, 224).Coloured(Colour::Red).Bold(),
              Control(Label, "Label2",
                      "To encrypt e-mail to a member of your address book, highlight the "
                      "member's public key")
                  .At(64, 224),
              Control(Label, "Label3",
                      "below their screen name, and right click.  Select COPY.  Return to the "
                      "main screen of")
                  .At(64, 240),
              Control(Label, "Label4",
                      "Quillnet and right click in the \"Remote Public Key\" field and select "
                      "PASTE.")
                  .At(64, 256),
              Control(Button, "Button1", "Display Address Book").At(72, 280).Size(129, 25),
              Control(Button, "Button2", "OK").At(304, 280).Size(75, 25),
          },
      .menu = {},
  };
  return layout;
}

TForm5::TForm5() : Form(Layout()), AddressBook(Controls().Get<Memo>("AddressBook")) {
  OnClick("Button1", &TForm5::Button1Click);
  OnClick("Button2", &TForm5::Button2Click);
}

// "Display Address Book"
void TForm5::Button1Click() {
  DisplayTextBuilder book;
  ReadAddressBook([&book](std::string_view piece) { book.Append(piece); });
  AddressBook->SetShownText(book.Finish());
}

// "OK"
void TForm5::Button2Click() { Close(); }

}  // namespace quillnet::ui
