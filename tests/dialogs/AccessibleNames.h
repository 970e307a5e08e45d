// The controls of a window that a user works with but a screen reader could not name: every
// visible button, edit, list, tree, combo, spin box and group box whose accessible name is
// empty, by object name.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace kxtest {

inline bool isUserControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// `window` must be shown (a control on a hidden page counts once its page is shown).
inline QStringList unnamedControls(QWidget& window) {
  QStringList unnamed;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Parts of a composite control (a combo's line edit, a spin box's edit) are named by it.
    const QWidget* owner = w->parentWidget();
    const bool part = isUserControl(owner) && !qobject_cast<const QGroupBox*>(owner);
    if (!isUserControl(w) || !w->isVisibleTo(&window) || part)
      continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
      unnamed << (w->objectName().isEmpty() ? QString(w->metaObject()->className())
                                            : w->objectName());
  }
  return unnamed;
}

} // namespace kxtest
