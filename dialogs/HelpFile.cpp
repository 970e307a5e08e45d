/*
 * Builds the help page's path inside the program folder and opens it through the shell. A missing
 * page or a missing file association each gives a beep and a message box.
 */
#include "dialogs/HelpFile.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/shell/ShellExecute.h"

#include <QFileInfo>

namespace kx::dialogs {

QString helpFilePath(const QString& programFolder) {
  return programFolder + QStringLiteral("help/kxh20help.htm");
}

void openHelpFile(const QString& programFolder) {
  const QString path = helpFilePath(programFolder);
  // The path must name an existing file; a folder of that name also counts as missing.
  if (!QFileInfo(path).isFile()) {
    beep();
    informationBox(QStringLiteral("Help file not found. Visit Qel's Homepage to download one."));
    return;
  }
  // Only a missing association is reported; any other result of the shell call is ignored.
  if (shell::shellOpen(path) == shell::kNoAssociation) {
    beep();
    errorBox(QStringLiteral("This file extension(.htm or .html) is not associated with any "
                            "application! Fail to open file."));
  }
}

} // namespace kx::dialogs
