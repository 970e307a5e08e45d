#pragma once
// Running the zip engine: RunZip, the only way any operation calls it, and the "Zip" button of
// the hidden page (btnZipFilesClick), the run with an error report that adding uses.

#include "engine/EngineCallbacks.h"
#include "engine/ZipOptions.h"
#include "engine/ZipPage.h"

#include <QString>
#include <QStringList>

#include <functional>

class QProgressBar;

namespace kx::engine {

// One zip-engine run over `archive` and `names` with the options in force and the callbacks'
// shared state. A blank archive name, or no names while the comment box is clear, calls nothing
// and gives ZE_PARMS or ZE_NONE: there was nothing the engine could do, which callers must not
// mistake for success. Otherwise the engine's result (ZE_OK = 0 on success).
int RunZip(EngineCallbacks& callbacks, const ZipOptionStore& options, const QString& archive,
           const QStringList& names);

// What the "Zip" button reaches of the main window.
struct ZipFilesParts {
  QProgressBar* gauge = nullptr;           // Gauge1
  std::function<int()> selectedRowCount;   // rows selected in the main list
  std::function<void()> showMessageOutput; // the message output window, modally
};

class ZipFilesCommand {
public:
  ZipFilesCommand(EngineCallbacks& callbacks, const ZipOptionStore& options, ZipPage& page,
                  ZipFilesParts parts);

  // Runs the engine with edtZipFileName and lboFilesToZip; the warnings and errors it printed
  // are shown afterwards under "Error occurred when adding file(s)".
  void btnZipFilesClick();

private:
  EngineCallbacks& callbacks_;
  const ZipOptionStore& options_;
  ZipPage& page_;
  ZipFilesParts parts_;
};

} // namespace kx::engine
