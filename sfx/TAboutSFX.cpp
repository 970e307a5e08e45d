/*
 * Builds the credit dialog from its generated form, sets the credit text at run time, closes with
 * accept when OK is pressed, and deletes the form object it owns in the destructor.
 */
#include "sfx/TAboutSFX.h"

#include "ui_TAboutSFX.h"

#include <QApplication>

TAboutSFX::TAboutSFX(QWidget* parent) : QDialog(parent), ui(new Ui::TAboutSFX) {
  ui->setupUi(this);
  setWindowIcon(QApplication::windowIcon());
  ui->Label2->setText(QStringLiteral(
      "Kestrix uses \"FreeExtractor\" to build self-extracting files. The \"makesfx.exe\" is a "
      "modified version(v1.44). It is freeware for personal, school or commercial purpose and "
      "can be freely distributed.\n The license of \"makesfx.exe\" program under the license of "
      "\"FreeExtractor\". Read \"Readme.txt\" to obtain its web address\"."));
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutSFX::~TAboutSFX() {
  delete ui;
}
