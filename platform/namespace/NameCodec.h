#pragma once
// File names are bytes; the windows show text. A name that is not valid UTF-8 must still be
// shown and handed on so that it names the same file, so each byte of an invalid sequence is
// carried as the lone surrogate U+DC80 + byte and turned back into that byte on the way out.
// Valid UTF-8 (newlines, "*" and all) passes unchanged both ways.

#include <QString>

#include <string>
#include <string_view>

namespace kx::ns {

QString decodeFileName(std::string_view bytes);
std::string encodeFileName(const QString& text);

} // namespace kx::ns
