#pragma once
// The program's general error report: an error that escapes an operation (a registry value of
// the wrong type, a stored number that is not a number, ...) ends that operation and is shown
// to the user as an error box with its text; the program goes on.

#include <QApplication>

#include <exception>
#include <functional>

namespace kx::app {

// Shows the error box for an error that ended an operation.
void ReportError(const std::exception& error);

// Runs one operation (an event handler) and reports whatever error escapes it. True when it
// ran to its end.
bool RunGuarded(const std::function<void()>& operation);

// The application object: every event is delivered under RunGuarded's protection, so an error
// that escapes a handler not connected through RunGuarded is reported too.
class KestrixApplication : public QApplication {
public:
  KestrixApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kx::app
