#include "platform/namespace/NameCodec.h"

namespace kx::ns {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence starting at `s[i]`, or 0.
std::size_t validSequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  const std::size_t left = s.size() - i;
  const auto cont = [&](std::size_t k) { return k < left && (byte(i + k) & 0xC0) == 0x80; };
  if (c < 0x80)
    return 1;
  if (c >= 0xC2 && c <= 0xDF)
    return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2))
      return 0;
    const unsigned char c1 = byte(i + 1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) // overlong, surrogate
      return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3))
      return 0;
    const unsigned char c1 = byte(i + 1);
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) // overlong, past U+10FFFF
      return 0;
    return 4;
  }
  return 0;
}

} // namespace

QString decodeFileName(std::string_view bytes) {
  QString out;
  out.reserve(qsizetype(bytes.size()));
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of valid text go through Qt's decoder in one piece.
    std::size_t j = i;
    while (j < bytes.size()) {
      const std::size_t n = validSequence(bytes, j);
      if (n == 0)
        break;
      j += n;
    }
    if (j > i)
      out += QString::fromUtf8(bytes.data() + i, qsizetype(j - i));
    if (j < bytes.size()) {
      out += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[j])));
      ++j;
    }
    i = j;
  }
  return out;
}

std::string encodeFileName(const QString& text) {
  std::string out;
  out.reserve(std::size_t(text.size()));
  qsizetype start = 0;
  const auto flush = [&](qsizetype end) {
    if (end > start)
      out += text.mid(start, end - start).toStdString();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    // Only escapes of bytes 0x80..0xFF are ours; a lone surrogate can arise from nothing else.
    if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF &&
        !(i > 0 && text.at(i - 1).isHighSurrogate())) {
      flush(i);
      out += static_cast<char>(u - kEscapeBase);
      start = i + 1;
    }
  }
  flush(text.size());
  return out;
}

} // namespace kx::ns
