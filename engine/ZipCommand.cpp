#include "engine/ZipCommand.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/fs/Paths.h"
#include "platform/namespace/NameCodec.h"

#include <QPlainTextEdit>
#include <QProgressBar>

#include <vector>

namespace kx::engine {

int RunZip(EngineCallbacks& callbacks, const ZipOptionStore& options, const QString& archive,
           const QStringList& names) {
  if (archive.trimmed().isEmpty())
    return ZE_PARMS;
  // With the comment box set, an empty list still runs: the engine then writes only the comment.
  if (names.isEmpty() && !options.chComment)
    return ZE_NONE;

  MemoBatch batch(callbacks);
  ZipRun run(callbacks);
  ZpInit(run.functions());

  // The engine takes zero-terminated byte strings; these copies live until it has returned. The
  // name codec turns a name that was not valid UTF-8 on disk back into its own bytes.
  std::string archiveText = kx::ns::encodeFileName(archive);
  std::vector<std::string> nameTexts;
  nameTexts.reserve(std::size_t(names.size()));
  std::vector<char*> pointers;
  pointers.reserve(std::size_t(names.size()));
  for (const QString& name : names) {
    nameTexts.push_back(kx::ns::encodeFileName(name));
    pointers.push_back(nameTexts.back().data());
  }
  ZCL command{std::int32_t(pointers.size()), archiveText.data(), pointers.data()};
  return ZpArchive(command);
}

ZipFilesCommand::ZipFilesCommand(EngineCallbacks& callbacks, const ZipOptionStore& options,
                                 ZipPage& page, ZipFilesParts parts)
    : callbacks_(callbacks), options_(options), page_(page), parts_(std::move(parts)) {}

void ZipFilesCommand::btnZipFilesClick() {
  if (page_.edtZipFileName.isEmpty() || page_.lboFilesToZip.isEmpty()) {
    dialogs::beep();
    dialogs::informationBox(
        QStringLiteral("Target zip filename is empty or there is no any chosen files"));
    return;
  }
  if (kx::fs::extension(page_.edtZipFileName.toStdString()).empty())
    page_.edtZipFileName += QStringLiteral(".zip");

  // One step per entry: the selected rows when deleting, else the names.
  QProgressBar* gauge = parts_.gauge;
  if (gauge) {
    const int steps = options_.chDeleteEntries && parts_.selectedRowCount
                          ? parts_.selectedRowCount()
                          : int(page_.lboFilesToZip.size());
    gauge->setMaximum(steps - 1);
    gauge->show();
  }

  if (callbacks_.memo)
    callbacks_.memo->clear();
  callbacks_.zipErrorText.clear();

  RunZip(callbacks_, options_, page_.edtZipFileName, page_.lboFilesToZip);

  if (gauge) {
    gauge->setValue(0);
    gauge->hide();
  }

  if (!callbacks_.zipErrorText.isEmpty()) {
    dialogs::beep();
    if (callbacks_.memo)
      callbacks_.memo->setPlainText(QStringLiteral("Error occurred when adding file(s)\n") +
                                    callbacks_.zipErrorText);
    if (parts_.showMessageOutput)
      parts_.showMessageOutput();
  }
}

} // namespace kx::engine
