#include "dialogs/TVerOfZipUnzipDll.h"

#include "dialogs/VersionLines.h"
#include "ui_TVerOfZipUnzipDll.h"

#include <QScreen>

TVerOfZipUnzipDll::TVerOfZipUnzipDll(QWidget* parent)
    : QDialog(parent), ui(new Ui::TVerOfZipUnzipDll) {
  ui->setupUi(this);
  // A close box and nothing else in the title bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // On a screen of ordinary density the lines fit a smaller square.
  if (const QScreen* s = screen(); s && s->logicalDotsPerInch() <= 96)
    resize(322, 322);
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TVerOfZipUnzipDll::~TVerOfZipUnzipDll() {
  delete ui;
}

QListWidget* TVerOfZipUnzipDll::lboVerMessages() const {
  return ui->lboVerMessages;
}

void TVerOfZipUnzipDll::ShowVersion() {
  ui->lboVerMessages->clear();
  ui->lboVerMessages->addItems(kx::dialogs::engineVersionLines());
}
