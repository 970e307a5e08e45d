// The busy window: a small always-on-top window with a label, the busy animation and a gauge,
// shown while the program works for a shell request without its main window. One instance
// lives for the whole run.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
namespace kx {
class Animate;
}
namespace Ui {
class THourGlass;
}

class THourGlass : public QDialog {
  Q_OBJECT

public:
  // programFolder: the folder (with a trailing separator) that may hold "Process.avi"; empty
  // means the running program's own folder.
  explicit THourGlass(const QString& programFolder = QString(), QWidget* parent = nullptr);
  ~THourGlass() override;

  QLabel* label() const;          // lblOnProcess
  kx::Animate* animation() const; // Animate1
  QProgressBar* gauge() const;    // Gauge1

  // True while the window is on screen; the engine callbacks then advance gauge() instead
  // of the main window's gauge.
  bool isShowing() const { return isVisible(); }

  // The caller's sequence around a shell request: gauge visible with `maximum` steps, the
  // label text, the animation playing, the window shown without being modal and painted at
  // once (no message loop runs until the work is done).
  void beginWork(const QString& text, int maximum);
  // Stops the animation and closes the window.
  void endWork();

private:
  void FormCreate(const QString& programFolder);

  Ui::THourGlass* ui;
};
