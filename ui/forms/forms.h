#pragma once

namespace quillnet::ui {

class Application;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

// The program's seven windows, each created once at start-up.
struct Forms {
  TForm1* Form1 = nullptr;  // main window
  TForm2* Form2 = nullptr;  // "Add Account"
  TForm3* Form3 = nullptr;  // "Load Account"
  TForm4* Form4 = nullptr;  // "About Quillnet"
  TForm5* Form5 = nullptr;  // "View Address Book"
  TForm6* Form6 = nullptr;  // "Add Entry"
  TForm7* Form7 = nullptr;  // "Online Help"
};

// Creates the seven windows in their start-up order, the main window first.
void CreateForms(Application& application, Forms& forms);
// The same in two steps, so that the main window can be shown before the other six are made:
// first the main window, then the others in their order.
void CreateMainForm(Application& application, Forms& forms);
void CreateOtherForms(Application& application, Forms& forms);

}  // namespace quillnet::ui
