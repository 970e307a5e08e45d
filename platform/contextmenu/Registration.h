#pragma once
// Installing and removing the context-menu actions for the current user: Dolphin service
// menus, Nautilus scripts and Thunar custom actions. Looking at what is in place, deciding
// what to write and remove, and doing it are separate steps, so the decision can be checked
// as data and nothing is written when any part of it is refused.

#include "platform/contextmenu/MenuActions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace kx::contextmenu {

struct Locations {
  QString serviceMenus;       // Dolphin: $XDG_DATA_HOME/kio/servicemenus
  QString nautilusScripts;    // $XDG_DATA_HOME/nautilus/scripts
  QString thunarActions;      // $XDG_CONFIG_HOME/Thunar/uca.xml
  QStringList thunarDefaults; // Thunar/uca.xml in each of $XDG_CONFIG_DIRS, first wins
};

// The current user's folders: XDG_DATA_HOME (else $HOME/.local/share), XDG_CONFIG_HOME (else
// $HOME/.config) and XDG_CONFIG_DIRS (else /etc/xdg); relative values are ignored, as the
// base-directory rules say. An error when neither the variable nor HOME gives a folder.
std::variant<Locations, QString> userLocations();

// What is in place before a change.
struct Snapshot {
  QStringList ourFiles;   // our service menus and scripts, recognised by their markers
  QStringList otherFiles; // everything else in those two folders
  std::optional<QByteArray> userActions;    // the user's uca.xml, when there is one
  std::optional<QByteArray> defaultActions; // the first system default uca.xml found
};

// Reads the folders and files of `where`; an error when one exists but cannot be read.
std::variant<Snapshot, QString> takeSnapshot(const Locations& where);

struct FileWrite {
  QString path;
  QByteArray content;
  bool executable = false; // made executable by everybody, as file managers want
};

struct Plan {
  QStringList folders; // created first when missing
  std::vector<FileWrite> writes;
  QStringList removals;
};

enum class Mode { Register, Unregister };

// Register: every action in all three file managers, starting `program`, in place of whatever
// of ours was there (also from another program folder or an older action list). Unregister:
// everything of ours removed. The user's own files and actions are never touched; a file of
// theirs where one of ours should go, or a uca.xml that cannot be read as XML, refuses the
// whole change.
std::variant<Plan, QString> planChange(Mode mode, const std::vector<MenuAction>& actions,
                                       const QString& program, const Locations& where,
                                       const Snapshot& now);

// Carries the plan out. The error names the file or folder and gives the system's reason.
std::optional<QString> applyPlan(const Plan& plan);

} // namespace kx::contextmenu
