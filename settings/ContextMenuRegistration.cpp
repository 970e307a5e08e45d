/*
 * Builds and runs the registration-tool command that adds or removes the context-menu extension,
 * then records the choice in CheckContextMenu. registrationCommand only assembles the paths.
 * SwitchContextMenu checks that the tool and the program exist, launches the command, and writes
 * the setting only after a successful launch.
 */
#include "settings/ContextMenuRegistration.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Folders.h"
#include "platform/process/Process.h"
#include "settings_store/RegistryNames.h"

namespace kx::settings {
namespace {

namespace n = settings_store::names;

QString shortForm(const QString& path) {
  return QString::fromStdString(fs::shortPath(path.toStdString()));
}

void reportError(const QString& text) {
  dialogs::beep();
  dialogs::errorBox(text);
}

} // namespace

RegistrationCommand registrationCommand(const ShellPaths& paths, bool registering) {
  RegistrationCommand command;
  // With no system folder the tool stays empty and the command line begins with the switches
  // alone; SwitchContextMenu stops on the empty tool before running anything.
  if (!paths.systemFolder.isEmpty()) {
    command.tool = paths.systemFolder + QStringLiteral("regsvr32.exe");
    // Only a path with a blank needs its alias; a missing tool gives an empty one.
    if (command.tool.contains(' '))
      command.tool = shortForm(command.tool);
    if (!fs::fileExists(command.tool.toStdString()))
      command.tool.clear();
  }
  // The extension's path always goes through the blank-free form; a missing file leaves it empty
  // and the tool reports that itself.
  const QString extension = shortForm(paths.programFolder + QStringLiteral("contmenu.dll"));
  command.commandLine =
      command.tool + (registering ? QStringLiteral(" /s ") : QStringLiteral(" /u /s ")) + extension;
  return command;
}

bool SwitchContextMenu(const settings_store::SettingsStore& settings, const ShellPaths& paths,
                       bool registering) {
  const RegistrationCommand command = registrationCommand(paths, registering);
  if (command.tool.isEmpty()) {
    reportError(QStringLiteral("Error found, failing to find regsvr32.exe"));
    return false;
  }
  if (!fs::fileExists(paths.programFile.toStdString())) {
    reportError(QStringLiteral("Error found, failing to find kestrix.exe"));
    return false;
  }
  // A result below 32 counts as failure to start; the started tool's own success or failure is not
  // seen here.
  if (process::winExec(command.commandLine) < 32) {
    dialogs::beep();
    dialogs::current().message(dialogs::MsgKind::Error,
                               QStringLiteral("Error executing regsvr32.exe."),
                               dialogs::Buttons::Ok, QStringLiteral("Error"));
    return false;
  }
  settings.WriteIniToReg(n::SettingsRoot, n::CheckContextMenu, registering ? n::On : n::Off);
  return true;
}

} // namespace kx::settings
