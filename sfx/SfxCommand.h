// The self-extractor builder's rules without a window: the folder variables offered for the
// extraction folder, the checks of the "Create" button, and the command line handed to the
// outside builder makesfx.exe.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kx::sfx {

// What the builder window's controls hold.
struct SfxFields {
  QString edSourced;          // source archive
  QString edTarget;           // output program
  QString edTitle;            // window title of the output
  QString edRunFile;          // run after extraction, relative to the extraction folder
  QString edUseMyIcon;        // icon file for the output
  QString edShortcutDirectTo; // "Link To": the shortcut's target in the extraction folder
  QString edShortcutName;     // shortcut name without ".lnk"
  QString edExtractTo = QStringLiteral("$temp$");
  bool chkDirectlyExtract = false;
  bool chkOpenExplorer = false;
  bool chkDelete = false;
  bool chkOverwrite = true;
};

// The display names of the folder variables in list order, and the variable each stands for.
struct FolderVariable {
  const char* displayName;
  const char* variable;
};
extern const FolderVariable kFolderVariables[11];
inline constexpr int kDefaultFolderVariable = 2; // "Windows temp"

// The blank-free form of a path for the command line; "" when the path cannot be shortened.
using ShortPath = std::function<QString(const QString& path)>;
// The file system's own rule (kx::fs::shortPath).
QString fileSystemShortPath(const QString& path);

// A leading "\" of "Link To" is dropped, once.
QString withoutLeadingBackslash(const QString& linkTo);

// The parameter text for makesfx.exe, starting with a blank. `fields` has passed the checks
// (its target ends in ".exe", its "Link To" has lost a leading "\"). A path with a blank goes
// in its short form; an output path that does not exist yet has none, so its folder is
// shortened and its name kept, or, when that fails too, it goes as it is, quoted all the same.
QString sfxParameters(const SfxFields& fields, const ShortPath& shortPath);

// The messages of the checks, in the order they run.
namespace msg {
inline const QString kSourceMissing = QStringLiteral(
    "Source zip filename is empty or not exist. Please input an existing filename with path.");
inline const QString kSourceNotZip =
    QStringLiteral("Source zip filename is not valid zip extension. Please input a filename "
                   "with \".zip\" extension.");
inline const QString kTargetEmpty = QStringLiteral("Target executable filename is empty.");
inline const QString kTargetNoPath =
    QStringLiteral("Target executable filename without path name.");
inline const QString kCreatePath = QStringLiteral(
    "Path does not exist on \"Target executable filename\"! Do you want to create it?");
inline const QString kCreatePathFailed =
    QStringLiteral("Unexpected error, fail to create directory.");
inline const QString kRunBat = QStringLiteral(
    "\".bat\" file extension is not supported on \"Run this file after extraction\".");
inline const QString kIconMissing = QStringLiteral(
    "File not found. Please input an existing filename with path on \"Use My Icon\".");
inline const QString kIconNotIco = QStringLiteral(
    "Invalid file extension on \"Use My Icon\". Please append \".ico\" to filename.");
inline const QString kShortcutNameEmpty = QStringLiteral("Shortcut name is empty.");
inline const QString kLinkToEmpty =
    QStringLiteral("Empty found on \"Link To\" of Shortcut on desktop.");
inline const QString kNoExtractPath =
    QStringLiteral("Option of \"Directly extract to\" was checked but nospecified path.");
inline const QString kNoBuilder = QStringLiteral(
    "Fail to create self-executable file because makesfx.exe does not exist. Please be sure "
    "all necessary files were properly installed.");
inline const QString kBadBuilder = QStringLiteral(
    "makesfx.exe. File is corrupted or it is not the original file. Process stopped.");
} // namespace msg

// The builder's size; any other file of that name is not the one this program was made for.
inline constexpr qint64 kBuilderSize = 30208;

} // namespace kx::sfx
