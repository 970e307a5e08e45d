// Reading and writing uncompressed AVI clips, the only kind the busy window's animation plays.
//
// A clip is a RIFF 'AVI ' file: an 'hdrl' list with the main header ('avih') and one video
// stream ('strl' with 'strh' and a 'strf' BITMAPINFOHEADER plus palette), then a 'movi' list
// whose '00db' chunks each hold one bottom-up (or top-down) device-independent bitmap.
// Supported pixel layouts: 8 bits with a palette, 24 and 32 bits BGR, no compression.
//
// The reader trusts nothing in the file: every chunk size is checked against the bytes that
// are really there, the declared frame count is ignored in favour of the frames found, and
// frame dimensions are capped so a hostile header cannot ask for a huge image. It never
// throws and never reads outside the buffer; a file it cannot use gives std::nullopt.
// The writer exists for our own clip generator and for tests that build clips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kx::avi {

// Largest frame edge the reader accepts; the busy window shows a strip a few dozen pixels high.
inline constexpr int kMaxFrameEdge = 4096;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// One parsed clip. Frame pixel data stays inside `bytes`; `frames` hold offsets to each
// frame's first byte, every one of them followed by at least frameBytes() bytes.
struct Clip {
  std::vector<std::byte> bytes;
  int width = 0;
  int height = 0;       // always positive; see topDown
  bool topDown = false; // true when the header's height was negative
  int bitCount = 0;     // 8, 24 or 32
  std::vector<Rgb> palette;
  std::uint32_t microSecPerFrame = 0;
  std::vector<std::size_t> frames;

  std::size_t stride() const { return ((std::size_t(width) * bitCount + 31) / 32) * 4; }
  std::size_t frameBytes() const { return stride() * std::size_t(height); }
  // Colour of pixel (x, y) of frame f, y counted from the top. Arguments must be in range.
  Rgb pixel(std::size_t f, int x, int y) const;
};

// Parses a whole file held in memory. The bytes are copied into the result.
std::optional<Clip> parse(std::span<const std::byte> data);

// Reads and parses a file; std::nullopt when it is missing, unreadable, larger than
// kMaxFileSize or not a clip we can play.
inline constexpr std::uintmax_t kMaxFileSize = 64u * 1024u * 1024u;
std::optional<Clip> load(const std::string& path);

// A clip to write: 8-bit frames (one palette index per pixel, rows from the top).
struct Frames8 {
  int width = 0;
  int height = 0;
  std::uint32_t microSecPerFrame = 100000;
  std::vector<Rgb> palette;                      // at most 256 colours
  std::vector<std::vector<std::uint8_t>> frames; // each width*height indices, top row first
};

// Builds the bytes of an uncompressed 8-bit AVI file with an index. Rows are stored bottom-up
// and padded to four bytes, as players expect. Throws std::invalid_argument when a frame does
// not hold width*height indices or the palette has more than 256 colours.
std::vector<std::byte> write(const Frames8& clip);

} // namespace kx::avi
