#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "core/files/address_book.h"

class QCompleter;
class QKeyEvent;
class QStringListModel;

namespace quillnet::ui {

class Memo;

// Completes a correspondent's name in a one-line box (the main window's RemoteName) from the
// names of the address book: as the user types, a list below the box offers the names that start
// with what the box holds, in either case. The box's text is handed to `named` when the user
// chooses a name from the list, presses Return (which never starts a second line in the box), or
// leaves the box after changing its text. Return takes the name picked in the list, else the only
// name the list offers, else the text as typed.
//
// The names are read from "address.dat" when the list is first needed, and again only once the
// book has changed (AddressBookNames); a book that cannot be read offers none.
class CorrespondentCompleter : public QObject {
 public:
  CorrespondentCompleter(Memo* box, std::function<void(const QString& name)> named);

  QCompleter* Completer() const { return completer_; }
  // The text of the box, a line break at its end left out.
  QString Text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool BoxKey(QKeyEvent* key);
  bool ListKey(QKeyEvent* key);
  // After the text has changed: the list shows the names it starts, or goes.
  void Edited();
  void RefreshNames();
  QString ReturnName();
  void Hand(const QString& name);

  Memo* box_;
  std::function<void(const QString&)> named_;
  QStringListModel* model_;
  QCompleter* completer_;
  AddressBookNames names_;
  // The text the box held when it got the focus or last handed a name over; leaving the box
  // hands over only a text changed since.
  QString settled_;
  bool forwarding_ = false;  // a key is being passed on to the box
};

}  // namespace quillnet::ui
