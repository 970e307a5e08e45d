#include "settings/Association.h"

#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"

namespace kx::settings {

bool IsAssociationInPlace(const registry::Registry& registry) {
  namespace n = settings_store::names;
  using settings_store::ReadRegString;
  return ReadRegString(registry, registry::Hive::ClassesRoot, n::ZipExtension, n::DefaultValue) ==
             n::TypeKey &&
         ReadRegString(registry, registry::Hive::ClassesRoot, n::TypeKey, n::DefaultValue) ==
             n::TypeDescription;
}

} // namespace kx::settings
