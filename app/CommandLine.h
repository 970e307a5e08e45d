#pragma once
// What the command line asks for, worked out before anything runs: one archive to open, a
// shell extract request, or paths to gather into a new archive (or into the archive a shell
// add-to request names). The shell's context-menu extension passes its request in parameter 1:
// the marker, a ten-letter verb and, for adding, the target archive.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kx::app {

inline constexpr char kContextMenuMarker[] = "6AprQelKestrixAddTo";
inline constexpr char kVerbAddTo[] = "QelAddedTo";
inline constexpr char kVerbExtract[] = "QelExtract";

// True when the name's extension is ".zip" in any letter case.
bool HasZipExtension(const QString& path);

struct GatheredPath {
  QString path;
  bool folder = false; // every file below it is added
  bool operator==(const GatheredPath&) const = default;
};

struct CommandLinePlan {
  enum class Action {
    Gather,      // add the gathered paths (if any) to a new archive or to addToTarget
    OpenArchive, // list `archive` in the main window
    Extract,     // extract `archive` behind the busy window, then end
  };
  Action action = Action::Gather;
  QString archive;
  QList<GatheredPath> gathered; // in parameter order, repeats kept
  QString addToTarget;          // a shell add-to request's archive; empty when none
};

// `isFolder` tells whether a parameter names an existing folder.
CommandLinePlan PlanCommandLine(const QStringList& parameters,
                                const std::function<bool(const QString&)>& isFolder);

// Dropped names to gather for adding, folders marked for walking. A single ".zip" dropped while
// no archive is open is opened instead (`gathered` is then empty and `openArchive` names it).
struct DropPlan {
  QString openArchive;
  QList<GatheredPath> gathered;
};
DropPlan PlanDrop(const QStringList& names, bool archiveOpen,
                  const std::function<bool(const QString&)>& isFolder);

// Appends the gathered paths to `list` (lboFilesToZip) in order: a folder through `walkFolder`
// (which appends every file below it), any other path as it is. With `skipRepeats` a path
// already in the list, also one a folder walk put there, is not added again.
void AppendGathered(QStringList& list, const QList<GatheredPath>& gathered, bool skipRepeats,
                    const std::function<void(const QString& folder)>& walkFolder);

} // namespace kx::app
