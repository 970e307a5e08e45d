/*
 * Implements the Dialogs interface with real Qt modal widgets, each parented to whatever window is
 * active at the moment of the call. Helpers in the anonymous namespace translate the program's
 * Buttons, MsgKind and file-dialog settings into Qt's terms, and translate the pressed button back
 * into an Answer. Open and save share one routine. It configures a QFileDialog from a FileDialog
 * record and runs it. It then writes the chosen files, with native separators, and the 1-based
 * filter index back into that same record.
 */
#include "platform/dialogs/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace kx::dialogs {

namespace {

// activeWindow() is null when no window of the application is active, and the dialog is then shown
// top-level.
QWidget* parentWindow() {
  return QApplication::activeWindow();
}

QMessageBox::StandardButtons standardButtons(Buttons buttons) {
  switch (buttons) {
  case Buttons::Ok:
    return QMessageBox::Ok;
  case Buttons::OkCancel:
    return QMessageBox::Ok | QMessageBox::Cancel;
  case Buttons::YesNo:
    return QMessageBox::Yes | QMessageBox::No;
  case Buttons::YesCancel:
    return QMessageBox::Yes | QMessageBox::Cancel;
  case Buttons::YesNoCancel:
    return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // Reached only for a value outside the enumerators; Ok still gives the box one button to press.
  return QMessageBox::Ok;
}

// What closing the box without pressing a button means for each button set.
QMessageBox::StandardButton escapeButton(Buttons buttons) {
  // YesNo has no Cancel button, so Escape presses No; OkCancel, YesCancel and YesNoCancel all
  // escape to Cancel.
  switch (buttons) {
  case Buttons::Ok:
    return QMessageBox::Ok;
  case Buttons::YesNo:
    return QMessageBox::No;
  default:
    return QMessageBox::Cancel;
  }
}

QMessageBox::Icon icon(MsgKind kind) {
  switch (kind) {
  case MsgKind::Error:
    return QMessageBox::Critical;
  case MsgKind::Information:
    return QMessageBox::Information;
  case MsgKind::Warning:
    return QMessageBox::Warning;
  case MsgKind::Confirmation:
    return QMessageBox::Question;
  }
  // An unknown kind shows no icon rather than guessing one.
  return QMessageBox::NoIcon;
}

// Qt knows the chosen filter by its text; the program counts pairs from 1.
int filterIndexOf(const QString& qtFilter, const QString& selected) {
  // Example: for "Text (*.txt);;All (*)" with "All (*)" selected, indexOf gives 1 and the result
  // is 2. A text not in the list gives 1.
  const QStringList filters = qtFilter.split(QStringLiteral(";;"));
  const int at = filters.indexOf(selected);
  return at < 0 ? 1 : at + 1;
}

bool runFileDialog(FileDialog& d, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parentWindow(), d.title, d.initialDir);
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) {
    dialog.setFileMode(d.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option is the inverse of overwritePrompt: a false prompt flag stops Qt from asking
    // before replacing an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !d.overwritePrompt);
  }
  const QString filter = qtFileFilter(d.filter);
  // With an empty filter, Qt's default applies, and filterIndex is neither applied nor updated.
  if (!filter.isEmpty()) {
    dialog.setNameFilter(filter);
    const QStringList filters = filter.split(QStringLiteral(";;"));
    // An index of 0 or past the last pair is ignored, leaving Qt's own selection.
    if (d.filterIndex >= 1 && d.filterIndex <= filters.size())
      dialog.selectNameFilter(filters[d.filterIndex - 1]);
  }
  if (!d.defaultExt.isEmpty())
    dialog.setDefaultSuffix(d.defaultExt);
  if (!d.fileName.isEmpty())
    dialog.selectFile(d.fileName);
  // Cancel or closing returns false and leaves every field of d unchanged.
  if (dialog.exec() != QDialog::Accepted)
    return false;
  d.files = dialog.selectedFiles();
  for (QString& f : d.files)
    f = QDir::toNativeSeparators(f);
  // value(0) yields an empty string if Qt returned no selection.
  d.fileName = d.files.value(0);
  if (!filter.isEmpty())
    d.filterIndex = filterIndexOf(filter, dialog.selectedNameFilter());
  return true;
}

} // namespace

Answer QtDialogs::message(MsgKind kind, const QString& text, Buttons buttons,
                          const QString& caption) {
  // An empty caption is replaced by the kind's default caption.
  QMessageBox box(icon(kind), caption.isEmpty() ? defaultCaption(kind) : caption, text,
                  standardButtons(buttons), parentWindow());
  box.setEscapeButton(escapeButton(buttons));
  // exec() returns the pressed StandardButton, or the escape button when the box is closed. Cancel
  // and anything unexpected end up as Answer::Cancel.
  switch (box.exec()) {
  case QMessageBox::Yes:
    return Answer::Yes;
  case QMessageBox::No:
    return Answer::No;
  case QMessageBox::Ok:
    return Answer::Ok;
  default:
    return Answer::Cancel;
  }
}

void QtDialogs::beep() {
  QApplication::beep();
}

std::optional<QString> QtDialogs::inputBox(const QString& caption, const QString& prompt,
                                           const QString& defaultText) {
  bool ok = false;
  // ok is false only on cancel, so an accepted empty text comes back as an empty string, not
  // nullopt.
  const QString text =
      QInputDialog::getText(parentWindow(), caption, prompt, QLineEdit::Normal, defaultText, &ok);
  if (!ok)
    return std::nullopt;
  return text;
}

bool QtDialogs::openFile(FileDialog& dialog) {
  return runFileDialog(dialog, QFileDialog::AcceptOpen);
}

bool QtDialogs::saveFile(FileDialog& dialog) {
  return runFileDialog(dialog, QFileDialog::AcceptSave);
}

bool QtDialogs::chooseFont(QFont& font, const QString& title) {
  bool ok = false;
  // On cancel, font keeps its value.
  const QFont chosen = QFontDialog::getFont(&ok, font, parentWindow(), title);
  if (ok)
    font = chosen;
  return ok;
}

std::optional<QString> QtDialogs::browseForFolder(const QString& title,
                                                  const QString& initialFolder) {
  const QString folder = QFileDialog::getExistingDirectory(parentWindow(), title, initialFolder,
                                                           QFileDialog::ShowDirsOnly);
  // Qt returns an empty string on cancel, so empty means no folder was chosen.
  if (folder.isEmpty())
    return std::nullopt;
  return QDir::toNativeSeparators(folder);
}

int QtDialogs::showModal(QDialog& window) {
  // Returns whatever code the dialog finished with, normally Accepted or Rejected.
  return window.exec();
}

} // namespace kx::dialogs
