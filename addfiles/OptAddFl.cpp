#include "addfiles/OptAddFl.h"

#include "addfiles/InputMsgBox.h"
#include "settings_store/RegistryNames.h"
#include "ui_OptAddFl.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

TOptionsOfPopupAdd::TOptionsOfPopupAdd(QWidget* owner, kx::engine::ZipOptionStore& options,
                                       kx::engine::EngineCallbacks& callbacks,
                                       const kx::settings_store::SettingsStore& settings,
                                       kx::addfiles::GoOnFlag& goOn)
    : QDialog(owner), ui(new Ui::TOptionsOfPopupAdd), owner_(owner), options_(options),
      callbacks_(callbacks), settings_(settings), goOn_(goOn) {
  ui->setupUi(this);
  // The typed-in part of the level chooser speaks for the chooser.
  ui->cbCompressRatio->lineEdit()->setAccessibleName(ui->cbCompressRatio->accessibleName());
  // System menu only: a close box, no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Commands that may show a modal window start after the press has returned, so a press made
  // over the accessibility bus is answered at once.
  connect(ui->btnOK, &QPushButton::clicked, this, &TOptionsOfPopupAdd::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TOptionsOfPopupAdd::btnCancelClick);
  connect(ui->btnComment, &QPushButton::clicked, this, &TOptionsOfPopupAdd::btnCommentClick,
          Qt::QueuedConnection);
  FormCreate();
}

TOptionsOfPopupAdd::~TOptionsOfPopupAdd() = default;

QCheckBox* TOptionsOfPopupAdd::chAddWithDir() const {
  return ui->chAddWithDir;
}
QCheckBox* TOptionsOfPopupAdd::chOverwriteWithNew() const {
  return ui->chOverwriteWithNew;
}
QComboBox* TOptionsOfPopupAdd::cbCompressRatio() const {
  return ui->cbCompressRatio;
}
QPushButton* TOptionsOfPopupAdd::btnComment() const {
  return ui->btnComment;
}
QPushButton* TOptionsOfPopupAdd::btnOK() const {
  return ui->btnOK;
}
QPushButton* TOptionsOfPopupAdd::btnCancel() const {
  return ui->btnCancel;
}

void TOptionsOfPopupAdd::FormCreate() {
  goOn_.set(false);
  ui->cbCompressRatio->clear();
  ui->cbCompressRatio->addItems(kx::addfiles::kCompressRatios);
  ui->cbCompressRatio->setCurrentIndex(1);

  // The add-files browser's last choices; a stored position that is not a number ends the
  // creation through the general error report.
  using namespace kx::settings_store::names;
  if (const auto position = settings_.ReadIntFromReg(SettingsRoot, IndexOfCompressRatio))
    ui->cbCompressRatio->setCurrentIndex(*position);
  if (settings_.ReadIniFromReg(SettingsRoot, CheckAddWithDir) == "0")
    ui->chAddWithDir->setChecked(false);
  if (settings_.ReadIniFromReg(SettingsRoot, CheckOverwriteWithNew) == "0")
    ui->chOverwriteWithNew->setChecked(false);
}

void TOptionsOfPopupAdd::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TOptionsOfPopupAdd::btnOKClick() {
  kx::addfiles::ApplyAddOptions(options_, *ui->cbCompressRatio, *ui->chAddWithDir,
                                *ui->chOverwriteWithNew);
  goOn_.set(true);
  accept();
}

void TOptionsOfPopupAdd::btnCancelClick() {
  goOn_.set(false);
  reject();
}

void TOptionsOfPopupAdd::btnCommentClick() {
  kx::addfiles::AskForComment(owner_, options_, callbacks_);
}
