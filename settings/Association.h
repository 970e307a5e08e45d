// Whether the ".zip" association with this program is in place in HKEY_CLASSES_ROOT.
#pragma once

#include "platform/registry/Registry.h"

namespace kx::settings {

// True when ".zip" names this program's type key and that key describes the type as "Zip"
// (exact comparisons). The icon and command entries are not looked at.
bool IsAssociationInPlace(const registry::Registry& registry);

} // namespace kx::settings
