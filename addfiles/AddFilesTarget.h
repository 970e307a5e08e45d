#pragma once
// What the "Add files" page hands its work to: the add options go to the zip option store, the
// chosen files and folders to the zip run's list of files to add.

#include <QString>

namespace kx::addfiles {

class AddFilesTarget {
public:
  virtual ~AddFilesTarget() = default;
  // The page's compression level (its position: 0 Maximum .. 3 None, -1 none chosen), "with
  // directories" and "overwrite if newer" become the zip options.
  virtual void ApplyAddOptions(int compressIndex, bool withDirectories, bool overwriteWithNew) = 0;
  // Asks the user for an archive comment.
  virtual void AskForComment() = 0;
  // Every file below `folder` (with a trailing separator) joins the files to add.
  virtual void ReadFilesOrFolders(const QString& folder) = 0;
  // One file joins the files to add, at the end.
  virtual void AddFileToZip(const QString& path) = 0;
};

} // namespace kx::addfiles
