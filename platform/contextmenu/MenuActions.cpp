/*
 * Parses the INI-like list of context-menu actions into MenuAction values, or returns the first
 * problem with its line number. Each "[action id]" header starts a Pending entry, and the
 * Key=value lines after it fill that entry through applySetting. An entry is checked for Title and
 * Request when the next header arrives and again at the end of the text. Its error therefore
 * carries the line of its header.
 */
#include "platform/contextmenu/MenuActions.h"

#include <QRegularExpression>

#include <optional>

namespace kx::contextmenu {
namespace {

bool validId(const QString& id) {
  // "add-zip" passes; "-x", "a_b" and an empty id fail.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]*$"));
  return pattern.match(id).hasMatch();
}

// The title becomes a Nautilus script's file name, so it cannot hold a separator, and it is
// one line in every file manager's format.
bool validTitle(const QString& title) {
  // "." and ".." cannot serve as a script's file name.
  if (title.isEmpty() || title == QLatin1String(".") || title == QLatin1String(".."))
    return false;
  for (const QChar c : title)
    if (c == '/' || c.category() == QChar::Other_Control)
      return false;
  return true;
}

QStringList splitList(const QString& value) {
  QStringList items;
  // Empty items are dropped: "a; ;b;" gives a and b.
  for (const QString& item : value.split(';'))
    if (!item.trimmed().isEmpty())
      items << item.trimmed();
  return items;
}

// An action while its lines are read.
struct Pending {
  MenuAction action;
  int line = 0;
  // Request defaults to AddTo, so this flag alone tells whether a Request line was given.
  bool hasRequest = false;
};

std::optional<ParseError> incomplete(const Pending& p) {
  if (p.action.title.isEmpty())
    return ParseError{p.line, QStringLiteral("action %1 has no Title").arg(p.action.id)};
  if (!p.hasRequest)
    return ParseError{p.line, QStringLiteral("action %1 has no Request").arg(p.action.id)};
  return std::nullopt;
}

// One "Key=value" line applied to the action.
std::optional<QString> applySetting(Pending& p, const QString& key, const QString& value) {
  MenuAction& action = p.action;
  if (key == QLatin1String("Title")) {
    if (!validTitle(value))
      return QStringLiteral("a Title is one line without '/'");
    action.title = value;
  } else if (key == QLatin1String("Request")) {
    if (value == QLatin1String("add-to"))
      action.request = Request::AddTo;
    else if (value == QLatin1String("extract"))
      action.request = Request::Extract;
    else
      return QStringLiteral("Request is add-to or extract, not %1").arg(value);
    p.hasRequest = true;
  } else if (key == QLatin1String("Types")) {
    // "*" leaves the list empty, which the writers treat as every type.
    action.mimeTypes = value == QLatin1String("*") ? QStringList() : splitList(value);
  } else if (key == QLatin1String("Patterns")) {
    action.patterns = splitList(value);
  } else if (key == QLatin1String("Icon")) {
    action.icon = value;
  } else {
    return QStringLiteral("unknown setting %1").arg(key);
  }
  return std::nullopt;
}

} // namespace

std::variant<std::vector<MenuAction>, ParseError> parseMenuActions(const QString& text) {
  std::vector<Pending> read;
  // Lines split on '\n'; trimming also removes a trailing '\r'.
  const QStringList lines = text.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNo = i + 1;
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
      continue;
    if (line.startsWith('[')) {
      if (!line.endsWith(']'))
        return ParseError{lineNo, QStringLiteral("a section header ends with ]")};
      const QString header = line.mid(1, line.size() - 2).trimmed();
      if (!header.startsWith(QLatin1String("action ")))
        return ParseError{lineNo, QStringLiteral("unknown section [%1]").arg(header)};
      // The previous action must be complete before a new one starts.
      if (!read.empty())
        if (auto error = incomplete(read.back()))
          return *error;
      // Skips the seven characters of "action ".
      const QString id = header.mid(7).trimmed();
      if (!validId(id))
        return ParseError{
            lineNo, QStringLiteral("an action id is letters, digits and '-', not %1").arg(id)};
      for (const Pending& p : read)
        if (p.action.id == id)
          return ParseError{lineNo, QStringLiteral("action %1 is listed twice").arg(id)};
      // hasRequest starts false, so a missing Request line is caught despite the AddTo default.
      read.push_back(Pending{MenuAction{id, {}, Request::AddTo, {}, {}, {}}, lineNo, false});
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    // Rejects a line with no '=' as well as one whose key is empty.
    if (eq <= 0)
      return ParseError{lineNo, QStringLiteral("expected Key=value")};
    if (read.empty())
      return ParseError{lineNo, QStringLiteral("a setting before the first [action ...]")};
    // The value keeps any later '='; a key given twice keeps its last value.
    if (auto error = applySetting(read.back(), line.left(eq).trimmed(), line.mid(eq + 1).trimmed()))
      return ParseError{lineNo, *error};
  }
  if (read.empty())
    return ParseError{0, QStringLiteral("no [action ...] listed")};
  if (auto error = incomplete(read.back()))
    return *error;
  std::vector<MenuAction> actions;
  for (Pending& p : read)
    actions.push_back(std::move(p.action));
  return actions;
}

} // namespace kx::contextmenu
