// The "Create" button of the self-extractor builder: the checks in order (each failure told to
// the user), the command line, the check of makesfx.exe in the program folder, and its start.
#pragma once

#include "sfx/SfxCommand.h"

#include <QString>

namespace kx::sfx {

class SfxCreate {
public:
  enum class Outcome { Refused, NoBuilder, BadBuilder, Started };

  // `programFolder` ends with a separator and holds makesfx.exe.
  explicit SfxCreate(QString programFolder, ShortPath shortPath = fileSystemShortPath);

  // Checks `fields`, then starts the builder with the command line and does not wait. The
  // repairs of the checks (".exe" appended to the target, a leading "\" dropped from "Link To")
  // stay in `fields`; nothing else changes.
  Outcome run(SfxFields& fields);

  // The parameters of the last start.
  const QString& lastParameters() const { return parameters_; }

private:
  bool validate(SfxFields& fields) const;

  QString programFolder_;
  ShortPath shortPath_;
  QString parameters_;
};

} // namespace kx::sfx
