#pragma once

#include <QWidget>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/layout_table.h"

namespace quillnet::ui {

// The widgets built from a layout table, found by their names.
class ControlSet {
 public:
  void Add(const std::string& name, QWidget* widget) { widgets_[name] = widget; }

  QWidget* Find(std::string_view name) const {
    const auto it = widgets_.find(std::string(name));
    return it == widgets_.end() ? nullptr : it->second;
  }

  // The control of that name and type; a layout without it is a programming error.
  template <class T>
  T* Get(std::string_view name) const {
    T* control = dynamic_cast<T*>(Find(name));
    if (control == nullptr) {
      throw std::logic_error("the layout has no control " + std::string(name) +
                             " of the expected kind");
    }
    return control;
  }
  template <class T>
  T* Get(ControlName<T> name) const {
    return Get<T>(name.name);
  }

 private:
  std::map<std::string, QWidget*, std::less<>> widgets_;
};

}  // namespace quillnet::ui
