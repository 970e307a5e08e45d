/*
 * The busy window. The constructor sets up a hidden gauge and a transparent animation, and
 * FormCreate sets the title, moves the window to the corner and loads the clip if it exists.
 * beginWork resets and shows the gauge, sets the label, starts the animation and shows the window;
 * endWork stops the animation and closes it. The accessors hand the label, animation and gauge to
 * callers that update them during work.
 */
#include "dialogs/THourGlass.h"

#include "platform/animate/Animate.h"
#include "ui_THourGlass.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

THourGlass::THourGlass(const QString& programFolder, QWidget* parent)
    : QDialog(parent), ui(new Ui::THourGlass) {
  ui->setupUi(this);
  // Close box only, no resizing, above every other window.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  // The gauge stays hidden until beginWork shows it.
  ui->Gauge1->setVisible(false);
  ui->Gauge1->setRange(0, 100);
  ui->Gauge1->setValue(0);
  ui->Animate1->setTransparent(true);
  FormCreate(programFolder);
}

THourGlass::~THourGlass() {
  delete ui;
}

QLabel* THourGlass::label() const {
  return ui->lblOnProcess;
}
kx::Animate* THourGlass::animation() const {
  return ui->Animate1;
}
QProgressBar* THourGlass::gauge() const {
  return ui->Gauge1;
}

void THourGlass::FormCreate(const QString& programFolder) {
  setWindowTitle(QStringLiteral("Qel Kestrix v2.0"));
  move(0, 0);
  QString folder = programFolder;
  // An empty folder falls back to the application's directory, with a "/" appended to match the
  // trailing-separator convention.
  if (folder.isEmpty())
    folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  // Without the clip the window simply has no animation; nobody is told.
  const QString clip = QDir(folder).filePath(QStringLiteral("Process.avi"));
  if (QFileInfo::exists(clip))
    ui->Animate1->open(clip);
  repaint();
}

void THourGlass::beginWork(const QString& text, int maximum) {
  ui->Gauge1->setVisible(true);
  // A negative maximum is clamped to 0.
  ui->Gauge1->setRange(0, std::max(0, maximum));
  ui->Gauge1->setValue(0);
  ui->lblOnProcess->setText(text);
  ui->Animate1->start();
  show();
  // repaint() paints immediately rather than scheduling a paint, which is what lets the label and
  // animation appear while no event loop runs.
  ui->lblOnProcess->repaint();
  ui->Animate1->repaint();
}

void THourGlass::endWork() {
  ui->Animate1->stop();
  close();
}
