// The small window that credits the outside self-extractor builder.
#pragma once

#include <QDialog>

namespace Ui {
class TAboutSFX;
}

class TAboutSFX : public QDialog {
  Q_OBJECT

public:
  explicit TAboutSFX(QWidget* parent = nullptr);
  ~TAboutSFX() override;

private:
  Ui::TAboutSFX* ui;
};
