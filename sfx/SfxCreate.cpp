/*
 * Runs the builder window's Create command. validate checks the fields in the order of the msg
 * constants. It appends ".exe" to the target in place and asks before creating a missing output
 * folder. run then builds the parameters, checks the builder in programFolder_ by presence and by
 * size, and starts it through the shell. Every failure is shown to the user here, so callers only
 * see the Outcome. parameters_ is set only on a start, so lastParameters keeps the previous
 * start's text after a refusal.
 */
#include "sfx/SfxCreate.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Paths.h"
#include "platform/shell/ShellExecute.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace kx::sfx {
namespace {

bool hasExt(const QString& path, const char* ext) {
  return fs::hasExtension(path.toStdString(), ext);
}

// Beeps, shows the message and returns false, so each check can end validate in one statement.
bool refuse(const QString& message) {
  dialogs::beep();
  dialogs::informationBox(message);
  return false;
}

// The builder's size as its directory entry gives it, low 32 bits; anything but a file is -1.
qint64 builderSize(const QString& path) {
  // Errors are reported through ec instead of being thrown, so a missing or unreadable builder
  // yields -1, which never equals kBuilderSize.
  std::error_code ec;
  const std::filesystem::path p = path.toStdString();
  if (!std::filesystem::is_regular_file(p, ec))
    return -1;
  const auto size = std::filesystem::file_size(p, ec);
  return ec ? -1 : qint64(size & 0xFFFFFFFFu);
}

} // namespace

SfxCreate::SfxCreate(QString programFolder, ShortPath shortPath)
    : programFolder_(std::move(programFolder)), shortPath_(std::move(shortPath)) {}

bool SfxCreate::validate(SfxFields& f) const {
  // The source must be a regular file; a folder with an archive-like name fails here, before the
  // extension is looked at.
  if (f.edSourced.isEmpty() || !QFileInfo(f.edSourced).isFile())
    return refuse(msg::kSourceMissing);
  if (!hasExt(f.edSourced, ".zip"))
    return refuse(msg::kSourceNotZip);
  if (f.edTarget.isEmpty())
    return refuse(msg::kTargetEmpty);
  // This is a repair, not a refusal: "C:\out\setup" becomes "C:\out\setup.exe" in the caller's
  // fields, and the folder check below uses the repaired name.
  if (!hasExt(f.edTarget, ".exe"))
    f.edTarget += QStringLiteral(".exe");
  const QString folder = QString::fromStdString(fs::folderOf(f.edTarget.toStdString()));
  // A bare name such as "setup.exe" has an empty folder part and is refused.
  if (folder.isEmpty())
    return refuse(msg::kTargetNoPath);
  // Answering No ends the run with Refused and no message; Yes creates every missing level through
  // mkpath.
  if (!QFileInfo(folder).isDir()) {
    dialogs::beep();
    if (dialogs::current().message(dialogs::MsgKind::Information, msg::kCreatePath,
                                   dialogs::Buttons::YesNo) != dialogs::Answer::Yes)
      return false;
    if (!QDir().mkpath(folder)) {
      dialogs::beep();
      dialogs::errorBox(msg::kCreatePathFailed);
      return false;
    }
  }
  if (!f.edRunFile.isEmpty() && hasExt(f.edRunFile, ".bat"))
    return refuse(msg::kRunBat);
  // Existence is checked before extension, so a missing "x.png" is reported as missing, not as a
  // wrong extension.
  if (!f.edUseMyIcon.isEmpty() && !QFileInfo(f.edUseMyIcon).isFile())
    return refuse(msg::kIconMissing);
  if (!f.edUseMyIcon.isEmpty() && !hasExt(f.edUseMyIcon, ".ico"))
    return refuse(msg::kIconNotIco);
  // The shortcut name and "Link To" must be both filled or both empty; each one-sided case has its
  // own message.
  if (!f.edShortcutDirectTo.isEmpty() && f.edShortcutName.isEmpty())
    return refuse(msg::kShortcutNameEmpty);
  if (f.edShortcutDirectTo.isEmpty() && !f.edShortcutName.isEmpty())
    return refuse(msg::kLinkToEmpty);
  if (f.chkDirectlyExtract && f.edExtractTo.isEmpty())
    return refuse(msg::kNoExtractPath);
  return true;
}

SfxCreate::Outcome SfxCreate::run(SfxFields& f) {
  if (!validate(f))
    return Outcome::Refused;
  // The backslash is dropped only after the checks pass, so a refused run leaves "Link To" as
  // typed.
  f.edShortcutDirectTo = withoutLeadingBackslash(f.edShortcutDirectTo);
  const QString parameters = sfxParameters(f, shortPath_);

  // The name is appended directly, which relies on programFolder_ ending with a separator.
  const QString builder = programFolder_ + QStringLiteral("makesfx.exe");
  if (!QFileInfo::exists(builder)) {
    dialogs::informationBox(msg::kNoBuilder);
    return Outcome::NoBuilder;
  }
  if (builderSize(builder) != kBuilderSize) {
    dialogs::beep();
    dialogs::errorBox(msg::kBadBuilder);
    return Outcome::BadBuilder;
  }
  // The builder reports its own outcome; this window neither waits nor looks at the result.
  parameters_ = parameters;
  // The builder is named without a folder and started with programFolder_ as its working folder,
  // which is where the file checked above lives.
  shell::shellOpen(QStringLiteral("makesfx.exe"), parameters, programFolder_);
  return Outcome::Started;
}

} // namespace kx::sfx
