#include "dialogs/TAboutBox.h"

#include "ui_TAboutBox.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

// Resources of a static library are linked in only when something names them.
static void InitAboutPictures() {
  Q_INIT_RESOURCE(buttons);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(new Ui::TAboutBox) {
  InitAboutPictures();
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(size());
  ui->imgLogo->setPixmap(QPixmap(QStringLiteral(":/about/logo.png")));
  const QIcon appIcon = QApplication::windowIcon();
  ui->imgMainIcon->setPixmap(appIcon.isNull() ? QPixmap(QStringLiteral(":/buttons/kestrix.png"))
                                              : appIcon.pixmap(32, 32));
  // The contact field is read only and looks it.
  QPalette grey = ui->edtEmailAddress->palette();
  grey.setColor(QPalette::Base, palette().color(QPalette::Window));
  ui->edtEmailAddress->setPalette(grey);
  // OK is both the default button and the one Escape presses; both close the window.
  connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() {
  delete ui;
}
