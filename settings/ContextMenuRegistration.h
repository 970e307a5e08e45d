// Switching the file manager's context-menu entries on or off: the registration tool in the
// system folder is started on our contmenu.dll and left to do its work; the program only learns
// whether it could be started, and remembers the choice.
#pragma once

#include "settings_store/SettingsStore.h"

#include <QString>

namespace kx::settings {

// Where the registration looks for its parts, each folder with a trailing "/".
struct ShellPaths {
  QString programFile;   // the running program
  QString programFolder; // holds contmenu.dll
  QString systemFolder;  // holds regsvr32.exe; empty when it could not be determined
};

// The command line that registers (or, with `registering` false, unregisters) contmenu.dll,
// with blank-free forms of both paths. The tool path is empty when the tool is missing.
struct RegistrationCommand {
  QString tool;
  QString commandLine;
};
RegistrationCommand registrationCommand(const ShellPaths& paths, bool registering);

// Starts the registration tool without waiting for it. Reports a missing tool or program, or a
// tool that would not start, and returns false (the caller puts its check box back); on success
// stores CheckContextMenu as "1" (registering) or "0" and returns true.
bool SwitchContextMenu(const settings_store::SettingsStore& settings, const ShellPaths& paths,
                       bool registering);

} // namespace kx::settings
