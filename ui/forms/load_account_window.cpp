#include "forms/load_account_window.h"

#include <QChar>
#include <QEvent>
#include <QString>
#include <algorithm>
#include <utility>

#include "platform/user_settings.h"

namespace quillnet::ui {
namespace {

constexpr ControlName<Edit> kScreenNameBox{"LoadName"};
constexpr ControlName<QPushButton> kLoadButton{"Button1"};

const QString kLastScreenNameSetting = QStringLiteral("LastScreenName");

// Whether a setting can hold the name: one line of ordinary characters, not too long.
bool CanBeRemembered(const QString& name) {
  return !name.isEmpty() && name.toUtf8().size() <= kMostSettingBytes &&
         std::none_of(name.begin(), name.end(), [](QChar c) {
           return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                  c == QChar::ParagraphSeparator;
         });
}

// Remembers the screen name loaded, for the next time.
void RememberScreenName(const QString& name) {
  if (CanBeRemembered(name)) WriteUserSetting(kLastScreenNameSetting, name);
}

}  // namespace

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
              Control(Label, "Label1", "Enter Screen Name").At(72, 112).Names(kScreenNameBox),
              Control(kScreenNameBox).At(176, 104).Size(121, 21),
              Control(kLoadButton, "Load Account").At(104, 152).Size(99, 25).Default(),
              Control(Button, "Button2", "Cancel").At(248, 152).Size(75, 25).ClosesWindow(),
          },
      .menu = {},
  };
  return layout;
}

LoadAccountWindow::LoadAccountWindow()
    : Form(Layout()),
      screen_name_box_(Controls().Get(kScreenNameBox)),
      load_button_(Controls().Get(kLoadButton)) {
  OnClick(load_button_, &LoadAccountWindow::OnLoadClicked);
  screen_name_box_->installEventFilter(this);
}

std::optional<LoadedAccount> LoadAccountWindow::Ask() {
  loaded_.reset();
  OfferLastScreenName();
  ShowModal();
  return std::exchange(loaded_, std::nullopt);
}

// An account that cannot be loaded raises its error here; the window stays open. A name that
// cannot be remembered raises its error (once, WriteUserSetting sees to it) only once the account
// is loaded and the window closed, so it does not stop the loading.
void LoadAccountWindow::OnLoadClicked() {
  offered_ = false;
  loaded_ = LoadAccount(screen_name_box_->Text());
  const QString loaded_as = screen_name_box_->text();
  Close();
  RememberScreenName(loaded_as);
}

void LoadAccountWindow::OfferLastScreenName() {
  // Within a run the box keeps what it was left holding, as every box does.
  if (!screen_name_box_->text().isEmpty()) return;
  const QString last = ReadUserSetting(kLastScreenNameSetting);
  if (last.isEmpty()) return;
  screen_name_box_->setText(last);
  screen_name_box_->selectAll();
  screen_name_box_->setFocus();
  offered_ = true;
}

bool LoadAccountWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == screen_name_box_ && offered_) {
    switch (event->type()) {
      // A box that has no focus when its window is activated loses its selection: the name
      // offered is selected whenever the box gets the focus, however late the window is
      // activated, until the user does something with it.
      case QEvent::FocusIn:
        screen_name_box_->selectAll();
        break;
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::InputMethod:
      case QEvent::Drop:
        offered_ = false;
        break;
      default:
        break;
    }
  }
  return Form::eventFilter(watched, event);
}

}  // namespace quillnet::ui
