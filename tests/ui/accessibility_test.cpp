// What a screen reader hears: every window, control and menu by what a sighted user reads, each
// box by the caption beside it, the main window as a window of its own.

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <map>
#include <string>

#include "platform/layout_table.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

// Qt owns and caches the interface returned, so callers must not delete it.
QAccessibleInterface* Interface(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

QString NameOf(QObject* object) { return Interface(object)->text(QAccessible::Name); }

class AccessibilityTest : public UiTest {
 protected:
  // `form` is a place in application_->Forms(), and at() throws when it is out of range. A missing
  // widget only records a failure here and is still returned as null, so the caller must check
  // before using it.
  QWidget* Find(int form, const char* name) {
    auto* widget = application_->Forms()
                       .at(static_cast<std::size_t>(form))
                       ->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
};

TEST_F(AccessibilityTest, ControlsAreNamedAsASightedUserReadsThem) {
  // Design names repeat between forms (Button1 is in forms 1 and 6), so a case needs the form's
  // place as well. In form 0 both Label1 and UserPublicKey are heard as "User Public Key": the
  // label by its own text, the box by its caption.
  struct Case {
    int form;
    const char* name;
    const char* heard;
  } cases[] = {
      {0, "EncryptButton", "Encrypt"},
      {0, "GroupBox1", "Personal Information"},
      {0, "Label1", "User Public Key"},
      {0, "UserPublicKey", "User Public Key"},
      {0, "RemotePublicKey", "Remote Public Key"},
      {0, "InputBox", "Input"},
      {0, "OutputBox", "Output"},
      {0, "StatusInformation", "Status"},
      {0, "CopyOutputButton", "Copy output"},
      {0, "CopyKeyButton", "Copy User Public Key"},
      {1, "Button1", "Generate New Key"},
      {1, "NewUserName", "Enter Screen Name (no spaces)"},
      {1, "Status", "Status"},
      {2, "LoadName", "Enter Screen Name"},
      {2, "Label5", "in the same directory (folder) as Quillnet."},
      {3, "Label1", "The Quillnet developers"},
      {4, "AddressBook", "Address book"},
      {5, "User", "User's Screen Name"},
      {5, "userkey", "User's Public Key"},
      {6, "Button1", "OK"},
      {6, "ReadGuideButton", "Read QUILLNET.DOC"},
  };
  for (const auto& c : cases) {
    // The name is added to each failure message, since the cases share the same checks.
    SCOPED_TRACE(c.name);
    QWidget* widget = Find(c.form, c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(NameOf(widget), QString::fromUtf8(c.heard));
  }
}

TEST_F(AccessibilityTest, EveryReadableControlHasANameOfItsOwnAndEveryBoxItsCaption) {
  for (Form* form : application_->Forms()) {
    for (const ControlRow& row : form->LayoutTable().controls) {
      // Panels and rows without a name are not asked for a spoken name.
      if (row.name.empty() || row.kind == ControlKind::Panel ||
          row.kind == ControlKind::BorderedPanel) {
        continue;
      }
      SCOPED_TRACE(form->objectName().toStdString() + "." + row.name);
      QWidget* widget = form->findChild<QWidget*>(QString::fromStdString(row.name));
      ASSERT_NE(widget, nullptr);
      const QString heard = NameOf(widget).trimmed();
      EXPECT_FALSE(heard.isEmpty());
      // A row whose spoken_name equals its design name is left out, as hearing the design name is
      // then the right result. For the others, hearing it means that no readable name was set.
      if (row.spoken_name != row.name) {
        EXPECT_NE(heard, QString::fromStdString(row.name)) << "a design name is read out";
      }
      // `names` holds the design name of the box that this row captions, and is empty for a row
      // that captions nothing.
      if (row.names.empty()) continue;
      // The label is the caption of its box: the box is labelled by it.
      QWidget* box = form->findChild<QWidget*>(QString::fromStdString(row.names));
      // Equal names alone would not prove the link, so the box's Label relations are searched for
      // this very widget. One match is enough, whatever other relations the box has.
      bool labelled = false;
      for (const auto& [other, relation] : Interface(box)->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == widget;
      }
      EXPECT_TRUE(labelled) << row.names << " is not labelled by " << row.name;
      EXPECT_EQ(NameOf(box).trimmed(), heard);
    }
  }
}

TEST_F(AccessibilityTest, WindowsAreNamedByTheirCaptionsAndTheMainWindowIsAWindow) {
  for (Form* form : application_->Forms()) {
    SCOPED_TRACE(form->objectName().toStdString());
    EXPECT_EQ(NameOf(form), form->windowTitle());
    // The main form alone has the role of a window; the others are dialogs.
    EXPECT_EQ(Interface(form)->role(),
              form == application_->MainForm() ? QAccessible::Window : QAccessible::Dialog);
  }
}

// Each menu and menu item, a submenu included, is read by its caption, without the mark of its
// access key.
TEST_F(AccessibilityTest, MenusAreNamedByTheirCaptions) {
  Form* main = application_->MainForm();
  auto* bar = main->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  // Reads the names from the accessibility tree, in the order its children stand, not from the
  // QAction texts.
  const auto heard_in = [](QObject* menu) {
    QStringList heard;
    QAccessibleInterface* menu_interface = Interface(menu);
    for (int i = 0; i < menu_interface->childCount(); ++i) {
      heard << menu_interface->child(i)->text(QAccessible::Name);
    }
    return heard;
  };
  // The captions of the table's entries in each menu, in order; "" for the menu bar.
  std::map<std::string, QStringList> captions;
  for (const MenuEntry& entry : main->LayoutTable().menu) {
    // Entries are grouped by the name of the menu that holds them. A submenu's own caption
    // therefore stands in its parent's list, and its items stand under its own name.
    captions[entry.parent] << QString::fromStdString(entry.caption);
  }
  EXPECT_EQ(heard_in(bar), (QStringList{"Quillnet", "Address Book", "Help"}));
  // The literal list above fixes the captions themselves; this check ties the bar to the table, as
  // the loop below does for each menu.
  EXPECT_EQ(heard_in(bar), captions.at(""));
  int menus = 0;
  // findChildren searches recursively, so submenus are visited too. at() throws for a menu whose
  // object name is no entry's parent in the table.
  for (QMenu* menu : bar->findChildren<QMenu*>()) {
    const std::string name = menu->objectName().toStdString();
    // The title still holds the "&" that marks the access key, which must not be heard.
    EXPECT_EQ(NameOf(menu), QString(menu->title()).remove(QLatin1Char('&'))) << name;
    EXPECT_EQ(heard_in(menu), captions.at(name)) << name;
    ++menus;
  }
  // Without the count the loop would also pass if it found no menu at all.
  EXPECT_EQ(menus, 4);
}

}  // namespace
}  // namespace quillnet::ui::testing
