// The ".zip" association with this program in HKEY_CLASSES_ROOT: the test of it, writing it,
// taking it away, and the start-up question that offers it.
#pragma once

#include "platform/registry/Registry.h"
#include "settings_store/SettingsStore.h"

#include <QString>

#include <optional>

namespace kx::settings {

// True when ".zip" names this program's type key and that key describes the type as "Zip"
// (exact comparisons). The icon and command entries are not looked at.
bool IsAssociationInPlace(const registry::Registry& registry);

// Writes the five association entries for `extension` under HKEY_CLASSES_ROOT; a key that cannot
// be written is skipped and the others are still tried. With `notify` the desktop is told the
// associations changed. When any entry failed the user is asked whether the start-up check
// should keep asking, and the answer is stored. Returns true when every entry was written.
bool RegisterFileType(const settings_store::SettingsStore& settings, const QString& extension,
                      const QString& typeName, const QString& description,
                      const QString& programPath, int iconIndex, bool notify);

// RegisterFileType with the program's own ".zip" entries for the program file `programPath`.
bool RegisterZipAssociation(const settings_store::SettingsStore& settings,
                            const QString& programPath);

// The start-up check: unless the user turned it off, offers the association when it is not in
// place and stores the answer.
void CheckFileAssociation(const settings_store::SettingsStore& settings,
                          const QString& programPath);

// Deletes `keyPath` (taken from the root) with all its subkeys, or, with a value name, every value
// of the key of exactly that name ("null" names the default value). A key that does not exist
// is success. Each failed deletion is reported in an error box; returns false when any failed.
bool DeleteKeyOrValueInRegistry(const registry::Registry& registry, registry::Hive root,
                                const QString& keyPath, const std::optional<QString>& valueName);

// Takes the association away: the type key with all it holds, then the default value of ".zip"
// when it still names our type key (another program's association is left alone). The desktop
// is told the associations changed. Returns false when a deletion failed.
bool ClearZipAssociation(const registry::Registry& registry);

} // namespace kx::settings
