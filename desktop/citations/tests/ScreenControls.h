// Finding a screen's controls by their names, and an index for the control arrays.
#pragma once

#include <string>

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw::test {

/// The child of `screen` named `name` (with property "index" equal to `index` when it is not
/// negative); fails the test and answers nullptr when there is none.
template <class T>
T* FindControl(const QWidget* screen, const char* name, int index = -1) {
  for (T* child : screen->findChildren<T*>(QString::fromLatin1(name)))
    if (index < 0 || child->property("index").toInt() == index) return child;
  ADD_FAILURE() << "no control " << name << (index < 0 ? "" : " " + std::to_string(index));
  return nullptr;
}

}  // namespace tw::test
