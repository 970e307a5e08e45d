#pragma once
// The add choices and what they set: the one mapping from the three simple choices of the
// add-files browser and of the add-options window (compression level, with directories,
// overwrite if newer) to the zip option store, and the go-on answer of the add-options window.

#include "engine/ZipOptions.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;

namespace kx::addfiles {

// The level chooser's entries, in their positions.
inline const QStringList kCompressRatios = {QStringLiteral("Maximum"), QStringLiteral("Normal"),
                                            QStringLiteral("Low"), QStringLiteral("None")};

// edtLevel for a chooser position: "9", "6", "3", "0"; "6" for any other (nothing chosen).
QString LevelForPosition(int position);

// Includes system and hidden files, junks folder names unless `withDirs`, updates when
// `overwriteIfNewer` (which also ends delete mode), sets the level, then applies the page to the
// engine as its "Apply" button does.
void ApplyAddOptions(engine::ZipOptionStore& options, int levelPosition, bool withDirs,
                     bool overwriteIfNewer);
void ApplyAddOptions(engine::ZipOptionStore& options, const QComboBox& level,
                     const QCheckBox& withDirs, const QCheckBox& overwriteIfNewer);

// Whether the user went on from the last add-options window. Its caller keeps it, so the answer
// outlives the window.
class GoOnFlag {
public:
  bool KeepOnProcess() const { return goOn_; }
  void set(bool goOn) { goOn_ = goOn; }

private:
  bool goOn_ = false;
};

} // namespace kx::addfiles
