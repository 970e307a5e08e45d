#pragma once
// A combo box that says when its list is about to open.

#include <QComboBox>

namespace kx::addfiles {

class DropDownCombo : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
  void showPopup() override {
    emit dropDown();
    QComboBox::showPopup();
  }
signals:
  void dropDown();
};

} // namespace kx::addfiles
