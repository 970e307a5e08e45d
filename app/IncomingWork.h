#pragma once
// Carrying out the work that comes from outside the main window's commands: the command line
// (an archive to list, a shell extract request, paths for a new archive or a shell add-to
// request's archive) and files dropped on the main window.

#include "app/CommandLine.h"

class TfrmMain;
class TGetFolderName;
class THourGlass;

namespace kx::app {

// Runs the plan before the message loop. A shell request is done behind the busy window and
// the application is then asked to end without showing the main window.
void RunCommandLine(const CommandLinePlan& plan, TfrmMain& frm, THourGlass& busy,
                    TGetFolderName& target);

// Files dropped on the main window (full paths): a single archive with none open is listed,
// anything else is added to the open archive or, with none open, to a new one.
void FilesDropped(const QStringList& names, TfrmMain& frm);

// Adds the gathered paths to `archive`; an existing file is overwritten, added to or left
// alone as the user answers.
void ZipReceivedFileOrFolderFromContextMenu(TfrmMain& frm, const QString& archive);

} // namespace kx::app
