#pragma once
// The target window's history box: a drop-down that tells its window just before the list
// drops down, so the window can clear the shown choice and size the list to every entry.

#include <QComboBox>

#include <functional>

namespace kx::operations {

class HistoryComboBox : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;

  void setOnDropDown(std::function<void()> handler) { onDropDown_ = std::move(handler); }

  void showPopup() override {
    if (onDropDown_)
      onDropDown_();
    QComboBox::showPopup();
  }

private:
  std::function<void()> onDropDown_;
};

} // namespace kx::operations
