#pragma once
// The main window's working state: the values other windows keep in hidden controls live here
// as plain objects owned by the main window, under the names the rest of the program knows
// them by. Every part of the program reads and writes these same values.

#include "engine/ZipPage.h"

#include <QString>
#include <QStringList>

namespace kx::app {

// The hidden panel pnShadow.
struct ShadowPanel {
  QString edtFileToUnzip; // the open archive's path; empty: no archive is open
  QString edtUnzipToDir;  // the default extraction folder; never blank once started
  QString edShadow;       // the temporary folder for opened entries; empty until made
  QString lblExtractParaStr;
  // The temporary-folder flag: set once the temporary folder has been made; cleared when
  // another archive becomes current.
  bool tempFolderMade = false;
};

// The hidden page "Zip": what the next zip run works on.
using ZipPage = kx::engine::ZipPage;

// Program-wide folders, fixed at start-up, each with a trailing separator.
struct ProgramFolders {
  QString program; // the running program's folder
  QString windows; // the Windows folder stand-in; the temporary folders live under its "Temp/"
  QString system;  // the system folder stand-in; empty when it could not be found
  QString rootDir; // edtRootDir of the zip options: the Windows folder + "Temp/"
};

// What the program entry needs to know from the windows it created.
struct AppControl {
  bool terminated = false;  // asked to end: the message loop does not run (on) any more
  bool showMainForm = true; // the main window is shown when the message loop starts
  int exitCode = 0;
  // Ends the message loop if it runs, and keeps it from starting.
  void Terminate(int code = 0);
};

} // namespace kx::app
