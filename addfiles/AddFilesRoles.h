#pragma once
// The add-files browser's two roles, as its callers use them: picking files and folders to add,
// and picking an archive to open.

#include "addfiles/TfrmAddFiles.h"

#include <optional>

namespace kx::addfiles {

// The add-files command: empties the zip page's list of files to add, shows the "Add files" page
// listing every file, and returns whether the user gathered anything to add (the files are then
// in the zip page's list and the add options in the zip options).
bool ShowForAdding(TfrmAddFiles& window, engine::ZipPage& zipPage);

// The open-archive browse: shows the "Unzip" page listing folders and archives, and returns the
// archive the user confirmed. Nothing when the user cancelled, or when the confirmed file has
// gone meanwhile (the user is told so).
std::optional<QString> ShowForUnzip(TfrmAddFiles& window);

} // namespace kx::addfiles
