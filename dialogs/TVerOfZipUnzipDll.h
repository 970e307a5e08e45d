// The engine version window: the two engines' version records as lines of text, and OK.
// Made for one showing by the main window's "Version" menu item.
#pragma once

#include <QDialog>

class QListWidget;
namespace Ui {
class TVerOfZipUnzipDll;
}

class TVerOfZipUnzipDll : public QDialog {
  Q_OBJECT

public:
  explicit TVerOfZipUnzipDll(QWidget* parent = nullptr);
  ~TVerOfZipUnzipDll() override;

  QListWidget* lboVerMessages() const;

  // Fills the list with the engines' version lines.
  void ShowVersion();

private:
  Ui::TVerOfZipUnzipDll* ui;
};
