/*
 * Implements the test double declared in ScriptedDialogs.h. Each Dialogs call is turned into a
 * Call record and passed to take. take pops the front Step only if it fits the call: its kind must
 * match, and for message boxes its text and offered buttons, or for modal windows its class name.
 * On a mismatch, the call is recorded as unexpected, the failure handler gets a descriptive line,
 * and the method answers as if the dialog had been closed. Construction installs the object and
 * destruction reinstalls the previous one, so overlapping instances restore correctly only when
 * destroyed in reverse order.
 */
#include "platform/dialogs/ScriptedDialogs.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace kx::dialogs {

namespace {

QString buttonsName(Buttons b) {
  switch (b) {
  case Buttons::Ok:
    return QStringLiteral("Ok");
  case Buttons::OkCancel:
    return QStringLiteral("OkCancel");
  case Buttons::YesNo:
    return QStringLiteral("YesNo");
  case Buttons::YesCancel:
    return QStringLiteral("YesCancel");
  case Buttons::YesNoCancel:
    return QStringLiteral("YesNoCancel");
  }
  // An unknown value gives an empty name in the failure line.
  return {};
}

// What a box answers when it is closed without a press (the script had no answer for it).
Answer closedAnswer(Buttons b) {
  // Mirrors escapeButton in QtDialogs.cpp, so a scripted box that fails answers as a real box
  // closed with Escape would.
  switch (b) {
  case Buttons::Ok:
    return Answer::Ok;
  case Buttons::YesNo:
    return Answer::No;
  default:
    return Answer::Cancel;
  }
}

// Lets take reject an answer the box cannot give, e.g. Yes for an OkCancel box.
bool offers(Buttons b, Answer a) {
  switch (a) {
  case Answer::Ok:
    return b == Buttons::Ok || b == Buttons::OkCancel;
  case Answer::Cancel:
    return b == Buttons::OkCancel || b == Buttons::YesCancel || b == Buttons::YesNoCancel;
  case Answer::Yes:
    return b == Buttons::YesNo || b == Buttons::YesCancel || b == Buttons::YesNoCancel;
  case Answer::No:
    return b == Buttons::YesNo || b == Buttons::YesNoCancel;
  }
  return false;
}

QString shortClassName(const QDialog& window) {
  // className() is fully qualified; "a::b::TGetFolderName" becomes "TGetFolderName", matching what
  // answerModal expects.
  QString name = QString::fromLatin1(window.metaObject()->className());
  const int colons = name.lastIndexOf(QStringLiteral("::"));
  return colons < 0 ? name : name.mid(colons + 2);
}

void abortWith(const QString& line) {
  // stdout is flushed first so earlier output appears before the failure line; abort() then ends
  // the process without unwinding.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  std::abort();
}

} // namespace

QString kindName(ScriptedDialogs::Kind kind) {
  using K = ScriptedDialogs::Kind;
  switch (kind) {
  case K::Message:
    return QStringLiteral("message box");
  case K::Beep:
    return QStringLiteral("beep");
  case K::Input:
    return QStringLiteral("input box");
  case K::OpenFile:
    return QStringLiteral("open dialog");
  case K::SaveFile:
    return QStringLiteral("save dialog");
  case K::Font:
    return QStringLiteral("font dialog");
  case K::Folder:
    return QStringLiteral("folder dialog");
  case K::Modal:
    return QStringLiteral("modal window");
  }
  return {};
}

// install returns the implementation it replaces, which the destructor puts back.
ScriptedDialogs::ScriptedDialogs() : fail_(abortWith) {
  previous_ = install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
  install(previous_);
}

ScriptedDialogs& ScriptedDialogs::answer(Answer a) {
  // No text, so any message text is accepted.
  script_.push_back(Step{Kind::Message, std::nullopt, a, {}, {}, {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answer(const QString& text, Answer a) {
  script_.push_back(Step{Kind::Message, text, a, {}, {}, {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerInput(std::optional<QString> text) {
  Step s{Kind::Input, std::nullopt, Answer::Ok, {}, {}, {}};
  // Without a text, files stays empty, which inputBox reads as cancel.
  if (text)
    s.files = QStringList{*text};
  script_.push_back(std::move(s));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerOpen(std::optional<QStringList> files) {
  // An empty list is also treated as cancel by openFile.
  script_.push_back(Step{Kind::OpenFile, std::nullopt, Answer::Ok, std::move(files), {}, {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerSave(std::optional<QString> file) {
  Step s{Kind::SaveFile, std::nullopt, Answer::Ok, {}, {}, {}};
  if (file)
    s.files = QStringList{*file};
  script_.push_back(std::move(s));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerFont(std::optional<QFont> font) {
  script_.push_back(Step{Kind::Font, std::nullopt, Answer::Ok, {}, std::move(font), {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerFolder(std::optional<QString> folder) {
  Step s{Kind::Folder, std::nullopt, Answer::Ok, {}, {}, {}};
  if (folder)
    s.files = QStringList{*folder};
  script_.push_back(std::move(s));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerModal(const QString& className, ModalUser user) {
  // The class name goes into text, where take compares it with shortClassName of the shown window.
  script_.push_back(Step{Kind::Modal, className, Answer::Ok, {}, {}, std::move(user)});
  return *this;
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::calls(Kind kind) const {
  std::vector<Call> out;
  for (const Call& c : calls_)
    if (c.kind == kind)
      out.push_back(c);
  return out;
}

QStringList ScriptedDialogs::messageTexts() const {
  QStringList out;
  for (const Call& c : calls_)
    if (c.kind == Kind::Message)
      out << c.text;
  return out;
}

int ScriptedDialogs::beeps() const {
  int n = 0;
  for (const Call& c : calls_)
    n += c.kind == Kind::Beep;
  return n;
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::take(Call& call) {
  QString why;
  // Checks run in order, and the first that fails names the reason.
  if (script_.empty()) {
    why = QStringLiteral("nothing more was expected");
  } else {
    const Step& next = script_.front();
    if (next.kind != call.kind) {
      why = QStringLiteral("the script expected a %1").arg(kindName(next.kind));
    } else if (next.kind == Kind::Message && next.text && *next.text != call.text) {
      why = QStringLiteral("the script expected the text \"%1\"").arg(*next.text);
    } else if (next.kind == Kind::Message && !offers(call.buttons, next.answer)) {
      why = QStringLiteral("the scripted answer is not one of its buttons");
    } else if (next.kind == Kind::Modal && next.text && *next.text != call.text) {
      why = QStringLiteral("the script expected the window %1").arg(*next.text);
    }
  }
  if (why.isEmpty()) {
    Step step = std::move(script_.front());
    // Only a fitting call consumes its step. A misfit leaves the step at the front for the next
    // call.
    script_.pop_front();
    calls_.push_back(call);
    return step;
  }
  call.expected = false;
  calls_.push_back(call);
  ++unexpected_;
  // Example: "Unexpected message box (caption, YesNo): "text" — nothing more was expected".
  QString line = QStringLiteral("Unexpected %1").arg(kindName(call.kind));
  if (call.kind == Kind::Message)
    line += QStringLiteral(" (%1, %2)").arg(call.caption, buttonsName(call.buttons));
  if (!call.text.isEmpty())
    line += QStringLiteral(": \"%1\"").arg(call.text);
  line += QStringLiteral(" — ") + why;
  // An empty handler set through setFailureHandler leaves the failure visible only through
  // unexpectedCount and the call's expected flag.
  if (fail_)
    fail_(line);
  return std::nullopt;
}

Answer ScriptedDialogs::message(MsgKind kind, const QString& text, Buttons buttons,
                                const QString& caption) {
  Call call{Kind::Message, kind, buttons, caption.isEmpty() ? defaultCaption(kind) : caption, text};
  const auto step = take(call);
  // An unexpected box answers as if closed, e.g. No for YesNo.
  return step ? step->answer : closedAnswer(buttons);
}

void ScriptedDialogs::beep() {
  // Beeps bypass take, so they never consume a step and are never unexpected.
  Call call;
  call.kind = Kind::Beep;
  calls_.push_back(call);
}

std::optional<QString> ScriptedDialogs::inputBox(const QString& caption, const QString& prompt,
                                                 const QString&) {
  Call call{Kind::Input, MsgKind::Information, Buttons::OkCancel, caption, prompt};
  const auto step = take(call);
  if (!step || !step->files)
    return std::nullopt;
  return step->files->value(0);
}

bool ScriptedDialogs::openFile(FileDialog& dialog) {
  // The filter is recorded as text but not checked, since take compares text only for messages and
  // modal windows.
  Call call{Kind::OpenFile, MsgKind::Information, Buttons::OkCancel, dialog.title, dialog.filter};
  const auto step = take(call);
  if (!step || !step->files || step->files->isEmpty())
    return false;
  dialog.files = *step->files;
  // A single-select dialog keeps only the first scripted file.
  if (!dialog.multiSelect)
    dialog.files = QStringList{dialog.files.first()};
  dialog.fileName = dialog.files.first();
  return true;
}

bool ScriptedDialogs::saveFile(FileDialog& dialog) {
  Call call{Kind::SaveFile, MsgKind::Information, Buttons::OkCancel, dialog.title, dialog.filter};
  const auto step = take(call);
  if (!step || !step->files || step->files->isEmpty())
    return false;
  dialog.fileName = step->files->first();
  // A save always yields exactly one file.
  dialog.files = QStringList{dialog.fileName};
  return true;
}

bool ScriptedDialogs::chooseFont(QFont& font, const QString& title) {
  // The current family is recorded so a test can see which font was offered.
  Call call{Kind::Font, MsgKind::Information, Buttons::OkCancel, title, font.family()};
  const auto step = take(call);
  if (!step || !step->font)
    return false;
  font = *step->font;
  return true;
}

std::optional<QString> ScriptedDialogs::browseForFolder(const QString& title,
                                                        const QString& initialFolder) {
  Call call{Kind::Folder, MsgKind::Information, Buttons::OkCancel, title, initialFolder};
  const auto step = take(call);
  // A folder step without a value answers as cancel.
  if (!step || !step->files)
    return std::nullopt;
  return step->files->value(0);
}

int ScriptedDialogs::showModal(QDialog& window) {
  // The window title is recorded as caption and the short class name as text, the latter checked
  // against answerModal's name.
  Call call{Kind::Modal, MsgKind::Information, Buttons::Ok, window.windowTitle(),
            shortClassName(window)};
  const auto step = take(call);
  // The window is shown for real, as the user would see it, so its handlers run as they do on
  // screen; then the scripted user acts on it and it closes. A window that deletes itself on
  // closing has told its result on the way out.
  int result = QDialog::Rejected;
  // The guard becomes null if the window deletes itself while the user acts or on close, after
  // which the window must not be touched.
  QPointer<QDialog> guard(&window);
  const auto finished =
      QObject::connect(&window, &QDialog::finished, [&result](int code) { result = code; });
  // The reset ensures a window closed without accept reports Rejected rather than a result left
  // from an earlier run.
  window.setResult(QDialog::Rejected);
  window.show();
  // For an unexpected window, or one scripted without a user, the window is just shown and closed.
  if (step && step->user)
    step->user(window);
  // close() acts like the close box, which for a visible QDialog rejects it.
  if (guard && window.isVisible())
    window.close();
  if (!guard)
    return result;
  // The lambda captures the local result by reference, so it must not stay connected to a window
  // that outlives this call.
  QObject::disconnect(finished);
  return window.result();
}

} // namespace kx::dialogs
