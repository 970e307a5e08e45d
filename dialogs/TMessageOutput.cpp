#include "dialogs/TMessageOutput.h"

#include "platform/dialogs/Dialogs.h"
#include "ui_TMessageOutput.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>

TMessageOutput::TMessageOutput(QWidget* parent) : QDialog(parent), ui(new Ui::TMessageOutput) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Output message"));
  ui->memOutput->clear();
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TMessageOutput::~TMessageOutput() {
  delete ui;
}

QPlainTextEdit* TMessageOutput::memo() const {
  return ui->memOutput;
}

void TMessageOutput::appendLine(const QString& line) {
  // Each line goes in with its own line end, as a memo's lines do. Inserting at the end
  // through a cursor stays fast for long runs (appendPlainText slows down as the text grows).
  QTextCursor cursor(ui->memOutput->document());
  cursor.movePosition(QTextCursor::End);
  // A text set as a whole may end without a line end; the new line still starts a line.
  const QString start = cursor.block().length() > 1 ? QStringLiteral("\n") : QString();
  cursor.insertText(start + line + QLatin1Char('\n'));
}

void TMessageOutput::setText(const QString& text) {
  ui->memOutput->setPlainText(text);
}

void TMessageOutput::clearText() {
  ui->memOutput->clear();
}

QString TMessageOutput::text() const {
  return ui->memOutput->toPlainText();
}

void TMessageOutput::showModally() {
  kx::dialogs::showModal(*this);
}

void TMessageOutput::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}
