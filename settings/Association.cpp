/*
 * Manages the ".zip" file association as default values under HKEY_CLASSES_ROOT, using the
 * settings-store read and write helpers. Store errors are caught and turned into an empty string
 * or a false result. Registration writes five entries; if any of them fails, the user is asked
 * whether the start-up check should go on, and the answer is stored in CheckAssociate. Clearing
 * deletes the type key, then deletes the extension's default value only if it still points at that
 * key.
 */
#include "settings/Association.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/shell/AssociationMirror.h"
#include "settings_store/RegistryNames.h"

namespace kx::settings {
namespace {

namespace n = settings_store::names;
using registry::Hive;

// The default value of `keyPath` under HKEY_CLASSES_ROOT; "" when absent or not text, since
// either way it does not name our type.
std::string classDefault(const registry::Registry& registry, std::string_view keyPath) {
  // ReadRegString already returns "" for a missing key or value; the catch covers its one thrown
  // case, data that is not a string.
  try {
    return settings_store::ReadRegString(registry, Hive::ClassesRoot, keyPath, n::DefaultValue);
  } catch (const settings_store::SettingsError&) {
    return {};
  }
}

// Writes the default value of `keyPath` under HKEY_CLASSES_ROOT; false when the key could not
// be opened or created, or the value was refused.
bool writeClassDefault(const registry::Registry& registry, const QString& keyPath,
                       const QString& text) {
  // WriteRegString returns false when the key cannot be opened or created and throws when the
  // value is refused; both end here as false.
  try {
    return settings_store::WriteRegString(registry, Hive::ClassesRoot, keyPath.toStdString(),
                                          n::DefaultValue, text.toStdString());
  } catch (const settings_store::SettingsError&) {
    return false;
  }
}

// Stores "True" to keep the start-up question or "False" to silence it; CheckFileAssociation skips
// only on "False".
void storeCheckAssociate(const settings_store::SettingsStore& settings, bool keepAsking) {
  settings.WriteIniToReg(n::SettingsRoot, n::CheckAssociate,
                         keepAsking ? n::AssociateYes : n::AssociateNo);
}

} // namespace

bool IsAssociationInPlace(const registry::Registry& registry) {
  return classDefault(registry, n::ZipExtension) == n::TypeKey &&
         classDefault(registry, n::TypeKey) == n::TypeDescription;
}

bool RegisterFileType(const settings_store::SettingsStore& settings, const QString& extension,
                      const QString& typeName, const QString& description,
                      const QString& programPath, int iconIndex, bool notify) {
  const registry::Registry& registry = settings.registry();
  // Each write runs regardless of earlier failures; `failed` only records that one of them went
  // wrong.
  bool failed = false;
  const auto write = [&](const QString& keyPath, const QString& text) {
    if (!writeClassDefault(registry, keyPath, text))
      failed = true;
  };
  write(extension, typeName);
  write(typeName, description);
  write(typeName + "\\DefaultIcon", programPath + ',' + QString::number(iconIndex));
  write(typeName + "\\Shell\\Open", QString::fromUtf8(n::ShellOpenCaption));
  // The opening quote here and the tail's closing quote wrap the program path, and the tail adds
  // the quoted %1 argument.
  write(typeName + "\\Shell\\Open\\Command",
        '"' + programPath + QString::fromUtf8(n::OpenCommandTail));
  if (notify)
    shell::notifyAssociationChanged(registry);
  if (failed) {
    dialogs::beep();
    const auto answer = dialogs::confirm(QStringLiteral(
        "Fail to update registry. If under Windows NT, only Administrator or Super Users have "
        "authorities to execute this process. Do you still want to have same check next time?"));
    storeCheckAssociate(settings, answer == dialogs::Answer::Yes);
  }
  return !failed;
}

bool RegisterZipAssociation(const settings_store::SettingsStore& settings,
                            const QString& programPath) {
  return RegisterFileType(settings, n::ZipExtension, n::TypeKey, n::TypeDescription, programPath, 0,
                          true);
}

void CheckFileAssociation(const settings_store::SettingsStore& settings,
                          const QString& programPath) {
  // An absent value, as on a first start, does not skip the check; only the exact text "False"
  // does.
  if (settings.ReadIniFromReg(n::SettingsRoot, n::CheckAssociate) == n::AssociateNo)
    return;
  if (IsAssociationInPlace(settings.registry()))
    return;
  dialogs::beep();
  const auto answer = dialogs::confirm(QStringLiteral(
      "Archives are not associated with Qel Kestrix v2.0. Do you want to make change?"));
  if (answer == dialogs::Answer::Yes) {
    // Yes keeps the check on; if registration then fails, RegisterFileType asks again and
    // overwrites this answer.
    storeCheckAssociate(settings, true);
    RegisterZipAssociation(settings, programPath);
  } else {
    storeCheckAssociate(settings, false);
  }
}

bool DeleteKeyOrValueInRegistry(const registry::Registry& registry, Hive root,
                                const QString& keyPath, const std::optional<QString>& valueName) {
  bool ok = true;
  const std::string path = keyPath.toStdString();
  // The key is opened, not created: a key that is not there stays absent and counts as done.
  const auto key = registry.openKey(root, path);
  if (!key.ok())
    return true;
  const auto failedOne = [&ok] {
    dialogs::errorBox(QStringLiteral("Error found, failing to update registry."));
    ok = false;
  };
  if (valueName) {
    // "null" maps to the empty name, which is the key's default value.
    const std::string target = *valueName == "null" ? std::string() : valueName->toStdString();
    const auto names = key.value.valueNames();
    if (names.ok())
      for (const std::string& name : names.value)
        // Exact names only: the registry itself would match regardless of letter case.
        if (name == target && key.value.deleteValue(name) != registry::Status::Ok)
          failedOne();
  } else if (registry.deleteTree(root, path) != registry::Status::Ok) {
    failedOne();
  }
  return ok;
}

bool ClearZipAssociation(const registry::Registry& registry) {
  // The type key goes first, with its DefaultIcon and Shell subkeys; if that fails the extension
  // is left untouched.
  bool ok = DeleteKeyOrValueInRegistry(registry, Hive::ClassesRoot,
                                       QStringLiteral("\\") + n::TypeKey, std::nullopt);
  // ".zip" may name another program by now; only our own association is ours to remove.
  if (ok && classDefault(registry, n::ZipExtension) == n::TypeKey)
    ok = DeleteKeyOrValueInRegistry(registry, Hive::ClassesRoot,
                                    QStringLiteral("\\") + n::ZipExtension, QStringLiteral("null"));
  // Sent whether or not the deletions succeeded.
  shell::notifyAssociationChanged(registry);
  return ok;
}

} // namespace kx::settings
