#pragma once
// Dialogs for tests: the user's answers come from a queue the test fills beforehand, and every
// call is recorded (kind, caption, text, buttons; beeps too) for the test to check afterwards.
//
//   kx::dialogs::ScriptedDialogs user;            // in force until it goes out of scope
//   user.answer("Do you really want to delete selected file(s)?", Answer::Yes);
//   user.answerModal("TGetFolderName", [](QDialog& w) { ...click "Extract"... });
//   ... click what a user clicks ...
//   EXPECT_EQ(user.beeps(), 1); EXPECT_TRUE(user.allAnswered());
//
// A dialog the script does not expect (queue empty, or the next answer is for another kind of
// dialog, another text or another window) is a test failure: the failure handler runs with a
// line naming the dialog, and the dialog is answered as if closed (Cancel/No/Ok, nothing
// chosen, window closed). The default handler prints the line and aborts the test program, so
// no framework is needed; a Qt Test or GoogleTest may route it to its own failure report with
// setFailureHandler. Beeps need no answer.

#include "platform/dialogs/Dialogs.h"

#include <deque>
#include <functional>
#include <vector>

namespace kx::dialogs {

class ScriptedDialogs : public Dialogs {
public:
  enum class Kind { Message, Beep, Input, OpenFile, SaveFile, Font, Folder, Modal };

  // One recorded call.
  struct Call {
    Kind kind = Kind::Message;
    MsgKind msgKind = MsgKind::Information; // Message only
    Buttons buttons = Buttons::Ok;          // Message only
    QString caption;                        // box caption / dialog title / window caption
    QString text;                           // box text / input prompt / modal window's class name
    bool expected = true;                   // false when no scripted answer fitted
  };

  using ModalUser = std::function<void(QDialog& window)>;
  using FailureHandler = std::function<void(const QString& line)>;

  // Installs itself as the implementation in force; the destructor puts back the previous one.
  ScriptedDialogs();
  ~ScriptedDialogs() override;
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // --- the script, answered in order ---
  ScriptedDialogs& answer(Answer answer); // the next message box, whatever its text
  ScriptedDialogs& answer(const QString& text, Answer answer); // ... and it must say exactly this
  ScriptedDialogs& answerInput(std::optional<QString> text);   // nothing: the user cancels
  ScriptedDialogs& answerOpen(std::optional<QStringList> files);
  ScriptedDialogs& answerSave(std::optional<QString> file);
  ScriptedDialogs& answerFont(std::optional<QFont> font);
  ScriptedDialogs& answerFolder(std::optional<QString> folder);
  // The next modal window must be of this class (the class name without namespace, e.g.
  // "TGetFolderName"). `user` acts on the shown window as the user would (fills controls,
  // clicks a button); if the window is still open afterwards it is closed by its close box.
  ScriptedDialogs& answerModal(const QString& className, ModalUser user = {});

  // --- what happened ---
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Call> calls(Kind kind) const;
  QStringList messageTexts() const; // texts of the message boxes in order
  int beeps() const;
  bool allAnswered() const { return script_.empty(); }
  int unexpectedCount() const { return unexpected_; }
  void clearCalls() { calls_.clear(); }

  void setFailureHandler(FailureHandler handler) { fail_ = std::move(handler); }

  // Dialogs
  Answer message(MsgKind kind, const QString& text, Buttons buttons,
                 const QString& caption = {}) override;
  void beep() override;
  std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText = {}) override;
  bool openFile(FileDialog& dialog) override;
  bool saveFile(FileDialog& dialog) override;
  bool chooseFont(QFont& font, const QString& title = {}) override;
  std::optional<QString> browseForFolder(const QString& title,
                                         const QString& initialFolder = {}) override;
  int showModal(QDialog& window) override;

private:
  struct Step {
    Kind kind;
    std::optional<QString> text; // Message: exact text required; Modal: class name
    Answer answer = Answer::Ok;
    std::optional<QStringList> files; // Input, OpenFile, SaveFile, Folder: nothing = cancel
    std::optional<QFont> font;
    ModalUser user;
  };

  // Takes the next step if it fits the call, else reports the call as unexpected.
  std::optional<Step> take(Call& call);

  std::deque<Step> script_;
  std::vector<Call> calls_;
  int unexpected_ = 0;
  FailureHandler fail_;
  Dialogs* previous_ = nullptr;
};

QString kindName(ScriptedDialogs::Kind kind);

} // namespace kx::dialogs
