/*
 * Turns command-line parameters and dropped names into plans without acting on them. Folder tests
 * come in as callbacks, and AppendGathered later carries out the gathering through a caller-given
 * folder walk.
 */
#include "app/CommandLine.h"

#include <QFileInfo>

namespace kx::app {

bool HasZipExtension(const QString& path) {
  return QFileInfo(path).fileName().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

CommandLinePlan PlanCommandLine(const QStringList& parameters,
                                const std::function<bool(const QString&)>& isFolder) {
  CommandLinePlan plan;
  const QLatin1String marker(kContextMenuMarker);
  for (qsizetype i = 0; i < parameters.size(); ++i) {
    const QString& p = parameters[i];
    // Only a lone parameter can open an archive, so this applies at index 0 only.
    if (parameters.size() == 1 && HasZipExtension(p)) {
      plan.action = CommandLinePlan::Action::OpenArchive;
      plan.archive = p;
      return plan;
    }
    // The marker counts only in the first parameter. After it come the ten-letter verb and, for
    // add-to, the target, which is kept only if it ends in .zip. An unknown verb drops parameter
    // 0, and gathering goes on.
    if (i == 0 && p.contains(marker)) {
      // The extension puts the marker first; the verb follows it.
      const QString rest = p.mid(marker.size());
      const QString verb = rest.left(10);
      if (verb == QLatin1String(kVerbAddTo)) {
        const QString target = rest.mid(10);
        plan.addToTarget = HasZipExtension(target) ? target : QString();
      } else if (verb == QLatin1String(kVerbExtract)) {
        // Extract ends planning whether or not parameter 1 is a .zip; without one, the plan is a
        // Gather with nothing gathered.
        if (parameters.size() >= 2 && HasZipExtension(parameters[1])) {
          plan.action = CommandLinePlan::Action::Extract;
          plan.archive = parameters[1];
        }
        return plan;
      }
      continue;
    }
    plan.gathered.append({p, isFolder(p)});
  }
  return plan;
}

DropPlan PlanDrop(const QStringList& names, bool archiveOpen,
                  const std::function<bool(const QString&)>& isFolder) {
  DropPlan plan;
  // While an archive is open, a single .zip is gathered like any other file.
  if (names.size() == 1 && !archiveOpen && HasZipExtension(names.front())) {
    plan.openArchive = names.front();
    return plan;
  }
  for (const QString& name : names)
    plan.gathered.append({name, isFolder(name)});
  return plan;
}

void AppendGathered(QStringList& list, const QList<GatheredPath>& gathered, bool skipRepeats,
                    const std::function<void(const QString& folder)>& walkFolder) {
  for (const GatheredPath& item : gathered) {
    // A repeat is judged by the path as given. A folder gets '/' appended before walking, so
    // "/a/b" is walked as "/a/b/".
    if (skipRepeats && list.contains(item.path))
      continue;
    if (item.folder)
      walkFolder(item.path.endsWith(QLatin1Char('/')) ? item.path : item.path + QLatin1Char('/'));
    else
      list.append(item.path);
  }
}

} // namespace kx::app
