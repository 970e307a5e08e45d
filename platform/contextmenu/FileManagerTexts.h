#pragma once
// What each file manager needs to show one action and start Kestrix with the request forms
// the program reads from its command line:
//   add-to:  "6AprQelKestrixAddToQelAddedTo<archive>" followed by the selected items
//   extract: "6AprQelKestrixAddToQelExtract" followed by the archive
// The add-to archive lies beside the first item and takes its name without the last
// extension ("photos" -> "photos.zip", "a.txt" -> "a.zip", ".bashrc" -> ".bashrc.zip"); a small
// POSIX shell program works it out when the user picks the entry, since only then are the
// items known.

#include "platform/contextmenu/MenuActions.h"

#include <QString>

namespace kx::contextmenu {

// Our files and entries carry this prefix in their names and ids; with the marker lines below
// it lets unregistering find exactly what registering put in place.
inline constexpr char kIdPrefix[] = "kestrix-contextmenu-";
// A key in our Dolphin service menus, naming the action.
inline constexpr char kDolphinMarkerKey[] = "X-Kestrix-Action";
// The second line of our Nautilus scripts, followed by the action's id.
inline constexpr char kScriptMarker[] = "# kestrix-contextmenu-action: ";

// `text` as one word for a POSIX shell: in single quotes, a quote written as '\''.
QString shellQuote(const QString& text);

// `text` as one argument of a desktop entry's Exec line, before the key file's own escaping:
// in double quotes, with ", `, $ and \ escaped by a backslash and % doubled.
QString desktopExecArgument(const QString& text);

// A value as a desktop entry stores it: backslash, newline, tab and carriage return escaped.
QString desktopValue(const QString& text);

// `text` as XML character data.
QString xmlText(const QString& text);

// The Dolphin service menu (a .desktop file) for `action`, starting `program`.
QString dolphinServiceMenu(const MenuAction& action, const QString& program);
QString dolphinFileName(const MenuAction& action);

// The Nautilus script for `action`. Nautilus runs it in the current folder with the selected
// names, relative to that folder, as its arguments.
QString nautilusScript(const MenuAction& action, const QString& program);

// One <action> element of Thunar's uca.xml, ending with a newline. Thunar puts the selected
// paths, each shell-quoted, in place of %F / %f and runs the command with /bin/sh -c.
QString thunarAction(const MenuAction& action, const QString& program);
QString thunarId(const MenuAction& action);

} // namespace kx::contextmenu
