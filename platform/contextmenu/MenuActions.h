#pragma once
// The actions contmenu.dll lists for the file managers' context menus. Despite its outside
// name that file is a text file of ours: sections "[action <id>]" with Title, Request, Types,
// Patterns and Icon lines (contmenu.dll itself explains them).

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace kx::contextmenu {

// What an action asks Kestrix to do with the selected items.
enum class Request {
  AddTo,   // add every selected file and folder to an archive beside the first one
  Extract, // extract the one selected archive
};

struct MenuAction {
  QString id;    // names our files and entries; letters, digits and '-' only
  QString title; // the menu entry's text
  Request request = Request::AddTo;
  QStringList mimeTypes; // where the entry shows; empty: any file or folder
  QStringList patterns;  // the same as file-name patterns, for file managers without MIME types
  QString icon;          // an icon theme name; may be empty
};

struct ParseError {
  int line = 0; // 1-based; 0 when the error is about the whole text
  QString message;
};

// The actions of a contmenu.dll text. Blank lines and lines starting with '#' or ';' are
// ignored. Every action needs a Title and a Request; ids must be unique.
std::variant<std::vector<MenuAction>, ParseError> parseMenuActions(const QString& text);

} // namespace kx::contextmenu
