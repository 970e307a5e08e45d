// Opening the help page that lies beside the program ("help/kxh20help.htm") with the
// desktop's application for web pages.
#pragma once

#include <QString>

namespace kx::dialogs {

// The help page's path in `programFolder` (which ends with a separator).
QString helpFilePath(const QString& programFolder);

// Opens the help page. A missing page, or no application for its type, is told to the user
// after a beep; other failures of the shell are not reported.
void openHelpFile(const QString& programFolder);

} // namespace kx::dialogs
