// Pressing the program's controls in a test as a user does. The main window starts a command
// once the click or menu choice that asked for it has returned (through the event loop), so
// these let that command run before the test goes on.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>

namespace kxtest {

// Runs the commands the last clicks have queued.
inline void runQueuedCommands() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

inline void press(QAbstractButton* button) {
  button->click();
  runQueuedCommands();
}

inline void choose(QAction* action) {
  action->trigger();
  runQueuedCommands();
}

} // namespace kxtest
