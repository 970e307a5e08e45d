#pragma once
// The names the delete command hands to the zip engine, and the entry count shown after it.

#include <QString>

namespace kx::operations {

// Entries selected for deletion at or above this count go to one engine run and the list is
// read again; below it each goes to its own run and its row is taken out in place.
inline constexpr int kDeleteBatchThreshold = 40;

// The delete name of the main-list row (folder = its "Path" column, name = its "Name" column):
// folder, "/", name. The engine reads delete names as patterns, so every "*", "?", "[" and "\"
// of the entry's own name gets a backslash and the name stands for that one entry alone. A
// folder beginning with "-" gets the prefix "c:\", which the engine drops like any drive part.
QString DeleteEntryName(const QString& folder, const QString& name);

// Status panel 1 after a change of rows: "File = " for 0 or 1 row, else "Files = ", and the count.
QString EntryCountText(int rows);

} // namespace kx::operations
