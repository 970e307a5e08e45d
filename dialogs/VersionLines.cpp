/*
 * Formats the zip and unzip engines' version records as the lines of the version window. The zip
 * record holds its texts in fixed-size arrays, read by field(); the unzip record holds them as
 * pointers, read by text(). engineVersionLines queries both engines and hands the records to
 * versionLines.
 */
#include "dialogs/VersionLines.h"

#include <cstring>

namespace kx::dialogs {
namespace {

// A fixed-size text field: up to its first zero byte, or all of it when it has none.
template <std::size_t N> QString field(const char (&text)[N]) {
  const void* end = std::memchr(text, 0, N);
  // A field with no zero byte is taken whole, so a full 10-byte array gives 10 characters.
  const qsizetype length = end ? static_cast<const char*>(end) - text : qsizetype(N);
  return QString::fromLatin1(text, length);
}

QString text(const char* s) {
  return s ? QString::fromLatin1(s) : QString();
}

template <typename Number> QString majorMinor(const Number& v) {
  // Joins the two parts with a dot: major 2 and minor 3 give "2.3".
  return QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
}

} // namespace

QStringList versionLines(const ZpVersionRecord& zip, const UzVersionRecord& unzip) {
  return {
      QStringLiteral("Version of Zip dll :"),
      QStringLiteral("Flag         : ") + QString::number(zip.flag),
      QStringLiteral("BetaLevel    : ") + field(zip.betaLevel),
      QStringLiteral("Date         : ") + field(zip.date),
      QStringLiteral("ZLib_Version : ") + field(zip.zlibVersion),
      QStringLiteral("Zip          : ") + majorMinor(zip.zip),
      QStringLiteral("WinDll       : ") + majorMinor(zip.windll),
      QString(),
      QStringLiteral("Version of Unzip dll :"),
      QStringLiteral("Flag         : ") + QString::number(unzip.flag),
      QStringLiteral("BetaLevel    : ") + text(unzip.betaLevel),
      QStringLiteral("Date         : ") + text(unzip.date),
      QStringLiteral("ZLib_Version : ") + text(unzip.zlibVersion),
      QStringLiteral("UnZip        : ") + majorMinor(unzip.unzip),
      QStringLiteral("WinDll       : ") + majorMinor(unzip.windll),
  };
}

QStringList engineVersionLines() {
  ZpVersionRecord zip{};
  zip.length = sizeof zip; // the engine fills only a record that says it is big enough
  ZpVersion(&zip);
  // When UzpVersion returns null, this value-initialised record stands in, so the unzip lines
  // still print, with empty texts and zero numbers.
  static const UzVersionRecord none{};
  const UzVersionRecord* unzip = UzpVersion();
  return versionLines(zip, unzip ? *unzip : none);
}

} // namespace kx::dialogs
