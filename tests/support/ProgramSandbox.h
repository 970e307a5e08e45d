// The program's folders and settings for one window test: its Windows and system folders and its
// registry file in a fresh temporary folder, with the first start's association question already
// declined (the tests that are about that question set it up themselves). Header only: it needs
// the settings store, which only the tests that link the program have.
#pragma once

#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

#include <QString>

namespace kxtest {

// A path as the program's text.
inline QString qpath(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// The file manager's context-menu requests, up to the archive: "add to" is followed directly by
// the target archive, "extract" by the archive as the next parameter.
inline const QString kAddToRequest = QStringLiteral("6AprQelKestrixAddToQelAddedTo");
inline const QString kExtractRequest = QStringLiteral("6AprQelKestrixAddToQelExtract");

class ProgramSandbox {
public:
  ProgramSandbox()
      : windir_("KESTRIX_WINDIR", (root_ / "win").c_str()),
        sysdir_("KESTRIX_SYSDIR", (root_ / "sys").c_str()),
        registry_("KESTRIX_REGISTRY", (root_ / "registry.sqlite").c_str()) {
    namespace names = kx::settings_store::names;
    kx::settings_store::SettingsStore().WriteIniToReg(names::SettingsRoot, names::CheckAssociate,
                                                      names::AssociateNo);
  }

  const fs::path& root() const { return root_.path; }

private:
  TempDir root_;
  EnvGuard windir_, sysdir_, registry_;
};

} // namespace kxtest
