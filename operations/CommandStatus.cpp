#include "operations/CommandStatus.h"

namespace kx::operations {

CommandStatus StatusOfPopupUnzip(bool archiveOpen, int selectedRows) {
  CommandStatus status;
  status.archiveOpen = archiveOpen;
  // Adding goes to the archive as a whole, so a selection takes it away again; opening names
  // one entry, deleting any number.
  status.add = archiveOpen && selectedRows == 0;
  status.openWith = selectedRows == 1;
  status.deleteRows = selectedRows >= 1;
  return status;
}

} // namespace kx::operations
