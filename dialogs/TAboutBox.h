// The About window: the logo, the application icon, the product name, what the program is and
// the project's page. Made for one showing by the main window's Help menu.
#pragma once

#include <QDialog>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
  Q_OBJECT

public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

private:
  Ui::TAboutBox* ui;
};
