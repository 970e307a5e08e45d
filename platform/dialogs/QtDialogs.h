/*
 * Declares the Qt-backed override of every Dialogs call. The defaults let callers omit the
 * caption, default text, title and initial folder.
 */
#pragma once
// The real dialogs: Qt message boxes, input box, file, font and folder dialogs.

#include "platform/dialogs/Dialogs.h"

namespace kx::dialogs {

class QtDialogs : public Dialogs {
public:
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
  // Runs a dialog built by the caller modally and passes its exec() result through.
  int showModal(QDialog& window) override;
};

} // namespace kx::dialogs
