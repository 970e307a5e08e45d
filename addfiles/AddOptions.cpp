/*
 * Turns the level position and the two check boxes into zip option fields, then applies them; the
 * widget overload only reads the widgets' current state and passes it on.
 */
#include "addfiles/AddOptions.h"

#include <QCheckBox>
#include <QComboBox>

namespace kx::addfiles {

QString LevelForPosition(int position) {
  // Example: position 2 ("Low") gives "3"; -1 (nothing chosen) falls to the default "6".
  switch (position) {
  case 0:
    return QStringLiteral("9");
  case 1:
    return QStringLiteral("6");
  case 2:
    return QStringLiteral("3");
  case 3:
    return QStringLiteral("0");
  default:
    return QStringLiteral("6");
  }
}

void ApplyAddOptions(engine::ZipOptionStore& options, int levelPosition, bool withDirs,
                     bool overwriteIfNewer) {
  // System files are included on every call, whatever the choices.
  options.chSystem = true;
  options.chJunkDir = !withDirs;
  options.chUpdate = overwriteIfNewer;
  // Updating and deleting exclude each other.
  if (options.chUpdate)
    options.chDeleteEntries = false;
  options.edtLevel = LevelForPosition(levelPosition);
  // Applied last, so the engine sees every field set above, including a delete mode just ended.
  options.ApplyZipOptions();
}

void ApplyAddOptions(engine::ZipOptionStore& options, const QComboBox& level,
                     const QCheckBox& withDirs, const QCheckBox& overwriteIfNewer) {
  ApplyAddOptions(options, level.currentIndex(), withDirs.isChecked(),
                  overwriteIfNewer.isChecked());
}

} // namespace kx::addfiles
