/*
 * Holds the folder-variable table offered by the builder window and turns the window's fields into
 * the builder's parameter text. sfxParameters appends one option per call of its add lambda, each
 * prefixed by a blank, so the result always starts with a blank. Each path option goes through
 * forCommandLine, or outputForCommandLine for the output. Both consult the injected ShortPath only
 * when the path contains a blank. The ShortPath parameter lets a caller supply its own shortening
 * rule; fileSystemShortPath passes through to fs::shortPath.
 */
#include "sfx/SfxCommand.h"

#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"

namespace kx::sfx {

// The order matters. TMakeSfx fills its combo box in this order and preselects entry
// kDefaultFolderVariable (2). cbVarFolderClick maps the shown text back through this table and
// stops at the first match, so display names must stay distinct.
const FolderVariable kFolderVariables[11] = {
    {"desktop", "$desktop$"},
    {"program files", "$programfiles$"},
    {"Windows temp", "$temp$"},
    {"Windows", "$windir$"},
    {"system", "$sysdir$"},
    {"current", "$curdir$"},
    {"target", "$targetdir$"},
    {"IE favorites", "$favorites$"},
    {"quick launch", "$quicklaunch$"},
    {"startup", "$startup$"},
    {"start menu", "$startmenu$"},
};

QString fileSystemShortPath(const QString& path) {
  return QString::fromStdString(fs::shortPath(path.toStdString()));
}

QString withoutLeadingBackslash(const QString& linkTo) {
  // Only one character is dropped, so a value with two leading backslashes keeps one, and a value
  // without a leading backslash comes back unchanged.
  return linkTo.startsWith(QLatin1Char('\\')) ? linkTo.mid(1) : linkTo;
}

namespace {

QString quoted(const QString& text) {
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// A path with a blank in its short form; an existing path that cannot be shortened, or one
// without a blank, as it is.
QString forCommandLine(const QString& path, const ShortPath& shortPath) {
  // A path without a blank never reaches shortPath, so it goes out unchanged even when it names
  // nothing that exists.
  if (!path.contains(QLatin1Char(' ')))
    return path;
  const QString s = shortPath(path);
  // An empty result means the path could not be shortened; the long form is used and the caller
  // still quotes it.
  return s.isEmpty() ? path : s;
}

// The output program does not exist yet, so only its folder can be shortened.
QString outputForCommandLine(const QString& path, const ShortPath& shortPath) {
  if (!path.contains(QLatin1Char(' ')))
    return path;
  // An output file that already exists shortens like any other path.
  if (QString s = shortPath(path); !s.isEmpty())
    return s;
  const std::string p = path.toStdString();
  const QString folder = QString::fromStdString(fs::folderOf(p));
  const QString name = QString::fromStdString(fs::fileName(p));
  // For a target such as "C:\My Out\a.exe", the folder "C:\My Out" is shortened and "a.exe" is
  // appended after a separator. If the name itself holds a blank, the long path is kept, because a
  // short folder alone would not make the text blank-free.
  const QString shortFolder = folder.isEmpty() ? QString() : shortPath(folder);
  if (shortFolder.isEmpty() || name.contains(QLatin1Char(' ')))
    return path;
  return QString::fromStdString(fs::includeTrailingSeparator(shortFolder.toStdString())) + name;
}

} // namespace

QString sfxParameters(const SfxFields& f, const ShortPath& shortPath) {
  QString p;
  const auto add = [&p](const QString& option) { p += QLatin1Char(' ') + option; };
  add("/zip=" + quoted(forCommandLine(f.edSourced, shortPath)));
  add("/sfx=" + quoted(outputForCommandLine(f.edTarget, shortPath)));
  if (!f.edTitle.isEmpty())
    add("/title=" + quoted(f.edTitle));
  // The intro text is fixed and always sent; only the title is optional.
  add("/intro=" +
      quoted("This program will extract all the files. Press Next button to continue."));
  if (!f.edRunFile.isEmpty())
    add("/exec=" + quoted("$targetdir$\\" + f.edRunFile));
  // An empty extraction folder falls back to "$temp$", the same value the window's reset puts in.
  add("/defaultpath=" + quoted(f.edExtractTo.isEmpty() ? QStringLiteral("$temp$") : f.edExtractTo));
  if (f.chkDirectlyExtract)
    add("/autoextract");
  if (f.chkOpenExplorer)
    add("/openexplorerwindow");
  // The shortcut is emitted only when "Link To" is set; validate then requires a name. The .lnk
  // goes on the desktop and points into the extraction folder.
  if (!f.edShortcutDirectTo.isEmpty())
    add("/shortcut=" +
        quoted("$desktop$\\" + f.edShortcutName + ".lnk|$targetdir$\\" + f.edShortcutDirectTo));
  // /delete is sent only together with a file to run; with edRunFile empty, chkDelete is ignored.
  if (!f.edRunFile.isEmpty() && f.chkDelete)
    add("/delete");
  if (!f.edUseMyIcon.isEmpty())
    add("/icon=" + quoted(forCommandLine(f.edUseMyIcon, shortPath)));
  if (f.chkOverwrite)
    add("/overwrite");
  return p;
}

} // namespace kx::sfx
