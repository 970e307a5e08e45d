// What the peer tools read from an archive the program wrote. Header only: it needs Qt, which
// only the window tests link.
#pragma once

#include "support/PeerTool.h"

#include <QStringList>

#include <filesystem>

namespace kxtest {

// The entry names, sorted, once python's zipfile (testzip) and unzip -t both found the archive
// sound; unzip is not asked about an empty archive, which it reports as a warning. When a tool
// objects, the one line returned says which and what it printed, so a comparison shows it.
inline QStringList checkedNames(const std::filesystem::path& archive) {
  const std::string quoted = quote(archive.string());
  const Command py = shell("python3 -c 'import sys,zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "assert z.testzip() is None\n"
                           "print(\"\\n\".join(z.namelist()))' " +
                           quoted);
  if (py.status != 0)
    return {QStringLiteral("python zipfile failed: ") + QString::fromStdString(py.output)};
  QStringList names =
      QString::fromStdString(py.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (!names.isEmpty()) {
    const Command t = shell("unzip -tq " + quoted);
    if (t.status != 0)
      return {QStringLiteral("unzip -t failed: ") + QString::fromStdString(t.output)};
  }
  names.sort();
  return names;
}

} // namespace kxtest
