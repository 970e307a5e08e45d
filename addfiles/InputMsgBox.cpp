/*
 * TInputMsg is a fixed-size comment window centred on the primary screen each time it is shown.
 * Its buttons set tag_ before closing, and callers read tag() once the modal call has returned.
 * AskForComment turns that answer into the comment option and the engine's comment message.
 */
#include "addfiles/InputMsgBox.h"

#include "engine/CallbackTexts.h"
#include "platform/dialogs/Dialogs.h"
#include "ui_InputMsgBox.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
constexpr QSize kLargeSize(356, 336);
constexpr QSize kSmallSize(301, 276);
} // namespace

TInputMsg::TInputMsg(QWidget* owner) : QDialog(owner), ui(new Ui::TInputMsg) {
  ui->setupUi(this);
  // System menu only: a close box, no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  connect(ui->btnOK, &QPushButton::clicked, this, &TInputMsg::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TInputMsg::btnCancelClick);
  FormCreate();
}

TInputMsg::~TInputMsg() = default;

QPlainTextEdit* TInputMsg::Memo1() const {
  return ui->Memo1;
}
QLabel* TInputMsg::lblBuffer() const {
  return ui->lblBuffer;
}
QPushButton* TInputMsg::btnOK() const {
  return ui->btnOK;
}
QPushButton* TInputMsg::btnCancel() const {
  return ui->btnCancel;
}

QSize TInputMsg::sizeFor(qreal pixelsPerInch) {
  // Example: 96 pixels per inch or less gives 301 by 276; 120 gives 356 by 336.
  return pixelsPerInch <= 96 ? kSmallSize : kLargeSize;
}

void TInputMsg::FormCreate() {
  setWindowTitle(QStringLiteral("Add comment"));
  ui->Memo1->clear();
  ui->lblBuffer->setText(QStringLiteral("Input comment about this archive."));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The screen's own pixels per inch, before any scaling of the user interface.
  const qreal ppi = screen ? screen->logicalDotsPerInch() * screen->devicePixelRatio() : 96;
  setFixedSize(sizeFor(ppi));
}

void TInputMsg::showEvent(QShowEvent* event) {
  // Each showing starts unconfirmed; only OK changes that.
  tag_ = 1;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TInputMsg::btnOKClick() {
  tag_ = 0;
  accept();
}

void TInputMsg::btnCancelClick() {
  tag_ = 1;
  reject();
}

QString TInputMsg::commentText() const {
  // The memo separates lines with "\n"; for example "a\nb" becomes "a\r\nb".
  return ui->Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

namespace kx::addfiles {

void AskForComment(QWidget* owner, engine::ZipOptionStore& options,
                   engine::EngineCallbacks& callbacks) {
  // The window lives on the stack, so its text is read before the function returns.
  TInputMsg window(owner);
  dialogs::showModal(window);
  // Any answer other than OK counts as no comment.
  if (window.tag() != 0) {
    options.chComment = false;
    callbacks.Set_Msg_Of_Comment(engine::kMakeNoComment);
  } else {
    options.chComment = true;
    callbacks.Set_Msg_Of_Comment(window.commentText());
  }
}

} // namespace kx::addfiles
