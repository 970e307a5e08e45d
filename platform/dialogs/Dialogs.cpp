/*
 * Keeps track of which Dialogs implementation is in force and routes the shorthand calls through
 * it. current() falls back to a QtDialogs built on first use. install swaps a raw pointer without
 * taking ownership, so the caller must put the previous one back before its own object is
 * destroyed.
 */
#include "platform/dialogs/Dialogs.h"

#include "platform/dialogs/QtDialogs.h"

namespace kx::dialogs {

namespace {
// The single piece of global state the program allows itself: which dialogs are in force.
Dialogs* installed = nullptr;

Dialogs& realDialogs() {
  static QtDialogs real;
  return real;
}
} // namespace

QString defaultCaption(MsgKind kind) {
  switch (kind) {
  case MsgKind::Error:
    return QStringLiteral("Error");
  case MsgKind::Information:
    return QStringLiteral("Information");
  case MsgKind::Warning:
    return QStringLiteral("Warning");
  case MsgKind::Confirmation:
    return QStringLiteral("Confirmation");
  }
  return {};
}

QString qtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Parts are taken two at a time. For example, "Zip(*.zip)|*.zip;*.zipx" becomes "Zip(*.zip)
  // (*.zip *.zipx)", and a final part with no partner is skipped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
  }
  return out.join(QStringLiteral(";;"));
}

Dialogs& current() {
  return installed ? *installed : realDialogs();
}

Dialogs* install(Dialogs* dialogs) {
  // The replaced pointer is returned so that nested installs can be undone in reverse order.
  Dialogs* before = installed;
  installed = dialogs;
  return before;
}

void errorBox(const QString& text) {
  current().message(MsgKind::Error, text, Buttons::Ok);
}

void informationBox(const QString& text) {
  current().message(MsgKind::Information, text, Buttons::Ok);
}

Answer confirm(const QString& text, Buttons buttons) {
  return current().message(MsgKind::Confirmation, text, buttons);
}

void beep() {
  current().beep();
}

int showModal(QDialog& window) {
  return current().showModal(window);
}

} // namespace kx::dialogs
