// The shell's "open": a program is started, any other file goes to the desktop's default
// application for its type. Result codes follow the program's callers: 32 or more means
// started; kNoAssociation when no application is set for the file's type; the codes of
// kx::process otherwise (file or folder missing, program unusable).
//
// The default application comes from the freedesktop lists (mimeapps.list in the user's and
// the system's configuration and data folders, then the mimeinfo.cache of the installed
// applications), by the file's MIME type and then the types it derives from; its desktop
// file's Exec line is expanded and started directly, without waiting.
#pragma once

#include <QString>
#include <QStringList>

namespace kx::shell {

inline constexpr int kNoAssociation = 31;

// Opens `file` (relative names are taken in `workingFolder`, else in the current folder).
// `parameters` (Windows command-line rules) go to a program; a document ignores them.
int shellOpen(const QString& file, const QString& parameters = {},
              const QString& workingFolder = {});

// The desktop file of the default application for `mimeType` alone, or empty.
QString defaultApplication(const QString& mimeType);

// The command of a desktop file's Exec line with its field codes filled in for one local
// file: %f %F the path, %u %U its file URL, %c the name, %k the desktop file, %i the icon
// option, %% a percent sign; other codes are dropped. Empty when the line is unusable.
QStringList expandExec(const QString& exec, const QString& file, const QString& desktopFile,
                       const QString& name = {}, const QString& icon = {});

} // namespace kx::shell
