// The program's folders and registry for one benchmark run: a temporary folder unless
// KESTRIX_REGISTRY already names a registry (a run.sh that prepares one for many runs), with the
// first start's association question declined, since a question box would wait for an answer
// nobody gives. Header only: every driver that needs it links the program.
#pragma once

#include "settings_store/RegistryNames.h"
#include "settings_store/SettingsStore.h"

#include <QTemporaryDir>

#include <optional>

namespace kxbench {

inline void declineAssociation() {
  namespace names = kx::settings_store::names;
  kx::settings_store::SettingsStore().WriteIniToReg(names::SettingsRoot, names::CheckAssociate,
                                                    names::AssociateNo);
}

class BenchSandbox {
public:
  BenchSandbox() {
    if (!qEnvironmentVariableIsEmpty("KESTRIX_REGISTRY"))
      return;
    dir_.emplace();
    qputenv("KESTRIX_WINDIR", (dir_->path() + "/win").toUtf8());
    qputenv("KESTRIX_SYSDIR", (dir_->path() + "/sys").toUtf8());
    qputenv("KESTRIX_REGISTRY", (dir_->path() + "/registry.sqlite").toUtf8());
    declineAssociation();
  }

private:
  std::optional<QTemporaryDir> dir_;
};

} // namespace kxbench
