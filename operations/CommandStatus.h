#pragma once
// Which commands of the list's pop-up menu and of the menus "File" and "Actions" are enabled,
// from whether an archive is open and how many rows are selected.

namespace kx::operations {

struct CommandStatus {
  bool openWith = false;    // pop-up "Open with"
  bool deleteRows = false;  // pop-up "Delete"
  bool add = false;         // pop-up "Add"
  bool archiveOpen = false; // pop-up "View comment", "Test", "Add comment", "Close archive";
                            // File "Close archive"; Actions "Add", "Extract", "View Comment",
                            // "Test", "Add comment"
};

CommandStatus StatusOfPopupUnzip(bool archiveOpen, int selectedRows);

} // namespace kx::operations
