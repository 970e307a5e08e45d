#pragma once
// The folder walk that fills the list of names to zip: every plain file below a folder, depth
// first, in the order the folders list their entries. Folders themselves never go into the
// list; symbolic links are not followed and special files (fifos, sockets, devices), which no
// archive can hold as data, are left out.

#include <QElapsedTimer>
#include <QStringList>

#include <functional>

namespace kx::engine {

class FolderWalk {
public:
  // `list` receives the paths (lboFilesToZip). `yield` lets the user interface process its
  // pending events; the walk calls it after every 30th file it appends from one folder.
  FolderWalk(QStringList& list, std::function<void()> yield);

  // Appends every file below `folder`. Nothing happens when no such folder exists. The root
  // of a mounted volume is walked only after the user said Yes to adding the whole drive.
  void ReadFilesOrFolders(const QString& folder);

  static constexpr int kFilesPerYield = 30;

private:
  void walk(const QString& folder);

  QStringList& list_;
  std::function<void()> yield_;
};

// The user interface's turn during a walk: pending events are processed at most once per
// kInterval ms. A turn costs tens of microseconds, so taking every one offered (one per 30
// files) would cost a large tree more than reading its folders does.
class EventTurns {
public:
  static constexpr int kInterval = 20;
  void operator()();

private:
  QElapsedTimer last_;
};

} // namespace kx::engine
