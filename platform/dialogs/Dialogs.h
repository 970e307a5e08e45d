#pragma once
// Every question, message box, beep, common dialog and modal showing of the program goes
// through this one interface, so tests can answer for the user and see what was asked.
//
// The program reaches the implementation in force through kx::dialogs::current(). By default
// that is QtDialogs (real windows); a test installs a ScriptedDialogs for its lifetime, which
// records every call and answers from a queue (ScriptedDialogs.h).
//
// All functions run on the user-interface thread and block until the user answers, like the
// modal boxes they stand for.

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;

namespace kx::dialogs {

// What a message box says about itself: its icon and, when no caption is given, its caption.
enum class MsgKind { Error, Information, Warning, Confirmation };

// The button sets the program uses.
enum class Buttons { Ok, OkCancel, YesNo, YesCancel, YesNoCancel };

// The button the user pressed. Closing a box by its close box or Escape answers Cancel when the
// box has a Cancel button, No when it has No but no Cancel, and Ok for an OK-only box.
enum class Answer { Ok, Cancel, Yes, No };

// The caption a box of this kind carries when the caller gives none: "Error", "Information",
// "Warning", "Confirmation".
QString defaultCaption(MsgKind kind);

// A file dialog's settings and results. The program keeps these objects for as long as the
// dialog they stand for lives (the main window's shared open and save dialogs keep their filter
// between uses), and reads the results after a confirmed run.
struct FileDialog {
  QString title;                // empty: the platform's default title
  QString filter;               // "Zip file(*.zip)|*.zip|All(*.*)|*.*": description|patterns pairs
  int filterIndex = 1;          // 1-based index of the pair in use; updated on confirm
  QString initialDir;           // folder shown first; empty: the current folder
  QString fileName;             // in: proposed name; out: the chosen file (first one)
  QStringList files;            // out: every chosen file (one unless multiSelect)
  QString defaultExt;           // added to a typed name without extension, without the dot
  bool multiSelect = false;     // open dialog only
  bool overwritePrompt = false; // save dialog: ask before choosing an existing file
};

// Turns a "description|patterns|..." filter into Qt's "description (patterns);;..." form.
// Patterns separated by ';' become blank-separated. An odd trailing description is dropped.
QString qtFileFilter(const QString& filter);

class Dialogs {
public:
  virtual ~Dialogs() = default;

  // A modal message box. caption empty: defaultCaption(kind).
  virtual Answer message(MsgKind kind, const QString& text, Buttons buttons,
                         const QString& caption = {}) = 0;

  // The default system beep.
  virtual void beep() = 0;

  // A one-line input box with a caption, a prompt (may span lines) and a default text.
  // Returns the entered text, or nothing when the user cancelled.
  virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                          const QString& defaultText = {}) = 0;

  // Open and save dialogs: true when the user confirmed; then fileName/files/filterIndex hold
  // the choice. On cancel the object keeps its settings and previous results.
  virtual bool openFile(FileDialog& dialog) = 0;
  virtual bool saveFile(FileDialog& dialog) = 0;

  // The font chooser, opened on `font`; on confirm `font` becomes the chosen font.
  virtual bool chooseFont(QFont& font, const QString& title = {}) = 0;

  // The browse-for-folder dialog. Returns the chosen folder's path (without a trailing
  // separator, "/" for the root) or nothing when cancelled. initialFolder empty: none
  // preselected.
  virtual std::optional<QString> browseForFolder(const QString& title,
                                                 const QString& initialFolder = {}) = 0;

  // Shows a window of the program modally and returns when it has closed. The result is the
  // dialog's result code (QDialog::Accepted / Rejected); windows that keep their own result
  // tag set it before closing and their callers read it afterwards.
  virtual int showModal(QDialog& window) = 0;
};

// The implementation in force. Never null: QtDialogs unless a test installed another.
Dialogs& current();

// Makes `dialogs` the implementation in force (null restores the real dialogs) and returns the
// one it replaced. The caller keeps ownership.
Dialogs* install(Dialogs* dialogs);

// Shorthands for the forms the program uses most.
void errorBox(const QString& text);                                    // error box, OK
void informationBox(const QString& text);                              // information box, OK
Answer confirm(const QString& text, Buttons buttons = Buttons::YesNo); // confirmation box
void beep();
int showModal(QDialog& window);

} // namespace kx::dialogs
