/*
 * Shows any std::exception thrown by an operation or an event handler in an error box, instead of
 * letting it leave the call or Qt's event loop.
 */
#include "app/ErrorReport.h"

#include "platform/dialogs/Dialogs.h"

namespace kx::app {

void ReportError(const std::exception& error) {
  dialogs::errorBox(QString::fromUtf8(error.what()));
}

bool RunGuarded(const std::function<void()>& operation) {
  try {
    operation();
    return true;
  } catch (const std::exception& error) {
    ReportError(error);
  }
  return false;
}

KestrixApplication::KestrixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KestrixApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ReportError(error);
  }
  // After a caught exception, the event is reported as not handled.
  return false;
}

} // namespace kx::app
