// The shell's "file associations have changed" notification. On this desktop the classes
// hive of our registry is not what the file manager reads, so the notification mirrors the
// registry's association of an extension to the freedesktop lists: a desktop file for the
// registered open command, made the user's default application for the extension's MIME type.
// When the registry no longer associates the extension, the mirror is taken away again and
// the user's other defaults are left as they were.
#pragma once

#include "platform/registry/Registry.h"

#include <QString>

namespace kx::shell {

// The desktop file that stands for the association of `extension` (".zip"): its id, e.g.
// "kestrix-open-zip.desktop".
QString mirrorDesktopId(const QString& extension);

// Mirrors HKEY_CLASSES_ROOT's association of `extension` (its type key and the type key's
// Shell\Open\Command) to the desktop. Returns true when the extension is now associated on the
// desktop, false when it is not (nothing registered, or the files could not be written).
bool mirrorAssociation(const registry::Registry& registry, const QString& extension);

// The notification itself: mirrors the associations the program registers (".zip").
bool notifyAssociationChanged(const registry::Registry& registry = registry::Registry());

} // namespace kx::shell
