// The self-extractor builder window ("SFX"): collects the options for makesfx.exe, checks them
// and starts the builder (SfxCreate). Made for one showing by the main window; the browse
// buttons use the main window's shared open and save dialogs.
#pragma once

#include "platform/dialogs/Dialogs.h"
#include "sfx/SfxCommand.h"

#include <QDialog>

namespace Ui {
class TMakeSfx;
}

class TMakeSfx : public QDialog {
  Q_OBJECT

public:
  TMakeSfx(kx::dialogs::FileDialog& openDialog, kx::dialogs::FileDialog& saveDialog,
           QString programFolder, QWidget* parent = nullptr);
  ~TMakeSfx() override;

  Ui::TMakeSfx& ui() const { return *ui_; }

  // What the controls hold.
  kx::sfx::SfxFields fields() const;

public slots:
  void btnResetClick();
  void edSourcedChange(const QString& text);
  void btnOpenClick();
  void btnTargetClick();
  void btnUseMyIconClick();
  void cbVarFolderClick(int index);
  void btnCreateClick();
  void btnCancelClick();
  void btnAboutClick();

private:
  void FormCreate();

  Ui::TMakeSfx* ui_;
  kx::dialogs::FileDialog& openDialog_;
  kx::dialogs::FileDialog& saveDialog_;
  QString programFolder_;
};
