/*
 * Creates the seven windows and records each in the shared Forms, the main window first and the
 * rest in number order.
 */
#include "forms/about_window.h"
#include "forms/add_account_window.h"
#include "forms/add_entry_window.h"
#include "forms/forms.h"
#include "forms/load_account_window.h"
#include "forms/main_window.h"
#include "forms/online_help_window.h"
#include "forms/view_address_book_window.h"
#include "platform/application.h"

namespace quillnet::ui {

void CreateMainForm(Application& application, Forms& forms) {
  forms.Form1 = application.CreateForm<TForm1>(forms);
}

void CreateOtherForms(Application& application, Forms& forms) {
  forms.Form2 = application.CreateForm<TForm2>();
  // Like TForm1, TForm3 receives forms before its own pointer and the later ones are assigned
  // here, so its constructor must not rely on them.
  forms.Form3 = application.CreateForm<TForm3>(forms);
  forms.Form4 = application.CreateForm<TForm4>();
  forms.Form5 = application.CreateForm<TForm5>();
  forms.Form6 = application.CreateForm<TForm6>();
  forms.Form7 = application.CreateForm<TForm7>();
}

void CreateForms(Application& application, Forms& forms) {
  CreateMainForm(application, forms);
  CreateOtherForms(application, forms);
}

}  // namespace quillnet::ui
