/*
 * Opens an entry of the open archive by extracting it into this run's temporary folder and handing
 * the file to the shell, or to a program the user picks. Both commands take the selected entry's
 * stored name from the listing and pass it to ExecuteFileClick. ExecuteFileClick makes the
 * temporary folder on first use, runs the engine with chDFlag and chOFlag set only for that run,
 * and then opens the file. FileOpenedBy asks for a program and starts it with the file on its
 * command line.
 */
#include "operations/OpenEntry.h"

#include "browser/ArchiveListing.h"
#include "engine/UnzipOptions.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Paths.h"

namespace kx::operations {
namespace {

// The value shellOpen returns for a file whose type has no application. A winExec result below
// kStarted counts as a failure to start.
constexpr int kNoAssociation = 31;
constexpr int kStarted = 32;

} // namespace

QString OpenedByCommandLine(const QString& program, const QString& file,
                            const std::function<QString(const QString&)>& shortPath) {
  // Example: for a program path with a blank and the file "/tmp/a b.txt", the result is
  // shortPath(program), one blank, then "/tmp/a b.txt" in double quotes. Paths without blanks pass
  // through unchanged.
  const QString path = program.contains(QLatin1Char(' ')) ? shortPath(program) : program;
  const QString quoted =
      file.contains(QLatin1Char(' ')) ? QLatin1Char('"') + file + QLatin1Char('"') : file;
  return path + QLatin1Char(' ') + quoted;
}

OpenEntry::OpenEntry(engine::UnzipOptionStore& options, browser::ArchiveListing& listing,
                     OpenEntryParts parts)
    : options_(options), listing_(listing), parts_(std::move(parts)) {}

void OpenEntry::ListView1DblClick() {
  const QString entry = listing_.GetPathFileName_FromSelected_Item();
  if (!entry.isEmpty())
    ExecuteFileClick(entry, true);
}

void OpenEntry::mnuOpenedByClick() {
  const QString entry = listing_.GetPathFileName_FromSelected_Item();
  if (!entry.isEmpty())
    ExecuteFileClick(entry, false);
}

void OpenEntry::ExecuteFileClick(const QString& entryName, bool useAssociation) {
  // If making the folder fails, the flag stays false, so the next opening tries again.
  if (!*parts_.tempFolderMade) {
    *parts_.edShadow = parts_.makeTemporaryFolder();
    if (parts_.edShadow->isEmpty())
      return;
    *parts_.tempFolderMade = true;
  }
  // A program may need the rest of its archive beside it.
  const bool wholeArchive = kx::fs::hasExtension(entryName.toStdString(), ".exe");
  {
    // Sets the two option flags for this one engine run. The destructor clears them when the block
    // ends, also when StartUnzip throws.
    struct Flags {
      engine::UnzipOptionStore& o;
      explicit Flags(engine::UnzipOptionStore& options) : o(options) {
        o.chDFlag = true;
        o.chOFlag = true;
      }
      ~Flags() {
        o.chDFlag = false;
        o.chOFlag = false;
      }
    } flags(options_);
    listing_.StartUnzip(false, !wholeArchive, entryName, *parts_.edShadow);
  }
  // edShadow ends in a separator, and entryName keeps its stored folders, so this is the extracted
  // file's full path.
  const QString file = *parts_.edShadow + entryName;
  if (!useAssociation) {
    FileOpenedBy(file);
    return;
  }
  // Only the "no association" result leads to the question; any other failure of shellOpen passes
  // silently.
  if (parts_.shellOpen(file) == kNoAssociation) {
    dialogs::beep();
    // Any answer but No goes on to the program chooser.
    if (dialogs::confirm(QStringLiteral("This sort of file is not associated with any "
                                        "application. Do you want to open it with your choice?"),
                         dialogs::Buttons::YesNo) != dialogs::Answer::No)
      FileOpenedBy(file);
  }
}

void OpenEntry::FileOpenedBy(const QString& file) {
  dialogs::FileDialog& dialog = *parts_.openDialog;
  dialog.filter = QStringLiteral("executable files (*.exe)|*.exe");
  if (!dialogs::current().openFile(dialog))
    return;
  // An accepted dialog with no file name only beeps.
  if (dialog.fileName.isEmpty()) {
    dialogs::beep();
    return;
  }
  if (parts_.winExec(OpenedByCommandLine(dialog.fileName, file, parts_.shortPath)) < kStarted)
    dialogs::errorBox(
        QStringLiteral("Error occurred when trying to open file with this application."));
}

} // namespace kx::operations
