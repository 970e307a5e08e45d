#pragma once
// Editing Thunar's custom actions file (uca.xml) without disturbing the user's own actions:
// our <action> elements are found by their unique id and cut out as text, new ones are put
// in before </actions>, and every other byte stays as it was. A document that is not
// well-formed, or whose root is not <actions>, is refused rather than rewritten.

#include <QString>
#include <QStringList>

#include <variant>

namespace kx::contextmenu {

// Why a document cannot be edited.
struct UcaError {
  QString reason;
};

// A uca.xml for a user who has none and no system default to start from.
QString emptyUcaDocument();

// `document` without the actions whose unique id starts with `idPrefix`, and with `ours`
// (complete <action> elements, each ending with a newline) at the end of the list.
std::variant<QString, UcaError> withOurActions(const QString& document, const QString& idPrefix,
                                               const QStringList& ours);

} // namespace kx::contextmenu
