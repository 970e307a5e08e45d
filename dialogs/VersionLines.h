// The lines of the engine version window, built from the two engines' version records.
#pragma once

#include "engine/UnZip32.h"
#include "engine/Zip32.h"

#include <QStringList>

namespace kx::dialogs {

// "Version of Zip dll :", six zip lines, an empty line, "Version of Unzip dll :", six unzip
// lines. Each engine line is a 15-character label followed by its value. The zip record's
// texts are read up to their first zero byte or their full field; a null unzip text is empty.
QStringList versionLines(const ZpVersionRecord& zip, const UzVersionRecord& unzip);

// The same for the engines this program runs with.
QStringList engineVersionLines();

} // namespace kx::dialogs
