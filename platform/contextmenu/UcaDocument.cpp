#include "platform/contextmenu/UcaDocument.h"

#include <QXmlStreamReader>

#include <optional>
#include <utility>
#include <vector>

namespace kx::contextmenu {
namespace {

// A stretch of the document: [begin, end).
using Span = std::pair<qsizetype, qsizetype>;

bool isBlank(QChar c) {
  return c == ' ' || c == '\t';
}

// An action's text with the line break right after it, and the indentation before it when
// it starts its line: what putting it in added, so cutting it leaves no empty line behind.
Span withItsLine(const QString& doc, Span span) {
  qsizetype end = span.second;
  if (end < doc.size() && doc[end] == '\r' && end + 1 < doc.size() && doc[end + 1] == '\n')
    end += 2;
  else if (end < doc.size() && doc[end] == '\n')
    ++end;
  else
    return span;
  qsizetype begin = span.first;
  while (begin > 0 && isBlank(doc[begin - 1]))
    --begin;
  if (begin > 0 && doc[begin - 1] != '\n')
    begin = span.first;
  return {begin, end};
}

struct Layout {
  std::vector<Span> ourActions;
  qsizetype closeBegin = -1; // where "</actions>" starts; -1 for an empty <actions/>
  Span rootTag;              // the root's start tag
};

std::variant<Layout, QString> readLayout(const QString& doc, const QString& idPrefix) {
  QXmlStreamReader reader(doc);
  Layout layout;
  int depth = 0;
  qsizetype actionBegin = -1;
  bool ours = false;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::StartElement:
      ++depth;
      if (depth == 1) {
        if (reader.name() != QLatin1String("actions"))
          return QStringLiteral("its root element is <%1>, not <actions>")
              .arg(reader.name().toString());
        layout.rootTag = {doc.lastIndexOf('<', reader.characterOffset() - 1),
                          reader.characterOffset()};
      } else if (depth == 2 && reader.name() == QLatin1String("action")) {
        actionBegin = doc.lastIndexOf('<', reader.characterOffset() - 1);
        ours = false;
      } else if (depth == 3 && actionBegin >= 0 && reader.name() == QLatin1String("unique-id")) {
        ours = reader.readElementText().trimmed().startsWith(idPrefix);
        --depth; // readElementText consumed the end tag
        if (reader.hasError())
          break;
      }
      break;
    case QXmlStreamReader::EndElement:
      if (depth == 2 && actionBegin >= 0) {
        if (ours)
          layout.ourActions.push_back({actionBegin, reader.characterOffset()});
        actionBegin = -1;
      } else if (depth == 1) {
        const qsizetype end = reader.characterOffset();
        layout.closeBegin = end == layout.rootTag.second ? -1 : doc.lastIndexOf('<', end - 1);
      }
      --depth;
      break;
    default:
      break;
    }
  }
  if (reader.hasError())
    return QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
  if (layout.rootTag.second == 0)
    return QStringLiteral("it holds no <actions> element");
  // The offsets come from the reader; check they point where they should before cutting.
  for (const Span& s : layout.ourActions)
    if (!QStringView(doc).mid(s.first).startsWith(QLatin1String("<action")) ||
        doc[s.second - 1] != '>')
      return QStringLiteral("an action could not be located in its text");
  if (layout.closeBegin >= 0 &&
      !QStringView(doc).mid(layout.closeBegin).startsWith(QLatin1String("</actions")))
    return QStringLiteral("its end could not be located in its text");
  return layout;
}

} // namespace

QString emptyUcaDocument() {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
}

std::variant<QString, UcaError> withOurActions(const QString& document, const QString& idPrefix,
                                               const QStringList& ours) {
  auto read = readLayout(document, idPrefix);
  if (auto* error = std::get_if<QString>(&read))
    return UcaError{*error};
  const Layout& layout = std::get<Layout>(read);

  QString out = document;
  const QString added = ours.join(QString());
  // Edits from the end backwards, so earlier offsets stay valid.
  if (!added.isEmpty()) {
    if (layout.closeBegin < 0) {
      // "<actions/>" opens up to hold ours.
      out.replace(layout.rootTag.first, layout.rootTag.second - layout.rootTag.first,
                  QStringLiteral("<actions>\n") + added + QStringLiteral("</actions>"));
    } else {
      // At the start of the closing tag's line when it stands alone there.
      qsizetype at = layout.closeBegin;
      while (at > 0 && isBlank(out[at - 1]))
        --at;
      if (at > 0 && out[at - 1] != '\n')
        at = layout.closeBegin;
      out.insert(at, added);
    }
  }
  for (auto it = layout.ourActions.rbegin(); it != layout.ourActions.rend(); ++it) {
    const Span cut = withItsLine(document, *it);
    out.remove(cut.first, cut.second - cut.first);
  }
  return out;
}

} // namespace kx::contextmenu
