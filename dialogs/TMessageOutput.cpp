#include "dialogs/TMessageOutput.h"

#include "platform/dialogs/Dialogs.h"
#include "ui_TMessageOutput.h"

#include <QGuiApplication>
#include <QScreen>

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
  ui->memOutput->appendPlainText(line);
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
