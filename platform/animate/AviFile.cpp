/*
 * Parses an uncompressed AVI held in memory into a Clip, and builds one from 8-bit frames. Reading
 * goes through the bounds-checked Cursor. parse walks the top RIFF list and takes the frame time
 * from 'avih'. It takes the first video stream's bitmap format from 'hdrl' through readStreamList
 * and readBitmapInfo. readMovie then collects the offset of each frame chunk in 'movi' that holds
 * a full frame. All offsets count from the start of the file, so the clip keeps its own copy of
 * the bytes and pixel() reads frames in place. Writing goes through Out, whose open/close pairs
 * patch each chunk's size after its body, so chunks close innermost first.
 */
#include "platform/animate/AviFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kx::avi {
namespace {

constexpr std::size_t kChunkHeaderLen = 8;  // four-character id + 32-bit size
constexpr std::size_t kListTypeLen = 4;     // a LIST's own type follows its header
constexpr std::size_t kMainHeaderLen = 40;  // avih fields up to dwHeight
constexpr std::size_t kStreamHeaderLen = 8; // strh fccType + fccHandler
constexpr std::size_t kBitmapInfoLen = 40;
constexpr std::size_t kPaletteEntryLen = 4; // blue, green, red, reserved
constexpr std::uint32_t kBiRgb = 0;

using Fourcc = std::uint32_t;
// Packs the four characters little-endian, so the result equals the u32 read from the file for
// that id; for "RIFF", 'R' lands in the low byte.
constexpr Fourcc fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// A bounds-checked view of a byte range; reads past its end fail instead of reading.
class Cursor {
public:
  // pos_ never passes the end, because every read checks remaining() first. take() has no check of
  // its own, so each caller here makes sure n bytes remain before calling it.
  Cursor(std::span<const std::byte> data) : data_(data) {}
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  bool u16(std::uint16_t& v) {
    if (remaining() < 2)
      return false;
    // Little-endian: the first byte is the low one.
    v = std::uint16_t(at(0) | at(1) << 8);
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (remaining() < 4)
      return false;
    v = std::uint32_t(at(0)) | std::uint32_t(at(1)) << 8 | std::uint32_t(at(2)) << 16 |
        std::uint32_t(at(3)) << 24;
    pos_ += 4;
    return true;
  }
  bool i32(std::int32_t& v) {
    std::uint32_t u;
    if (!u32(u))
      return false;
    // Keeps the bits and reads them as two's complement, so 0xFFFFFFF0 becomes -16, which is how a
    // top-down height arrives.
    v = std::int32_t(u);
    return true;
  }
  bool skip(std::size_t n) {
    if (remaining() < n)
      return false;
    pos_ += n;
    return true;
  }
  std::span<const std::byte> take(std::size_t n) {
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

private:
  unsigned at(std::size_t i) const { return unsigned(data_[pos_ + i]); }
  std::span<const std::byte> data_;
  std::size_t pos_ = 0;
};

struct Chunk {
  Fourcc id = 0;
  std::span<const std::byte> body;
  // Lets callers turn a chunk back into an offset from the file start, by adding the offset of the
  // range it was read from.
  std::size_t bodyOffset = 0; // from the start of the enclosing range
};

// Reads the next chunk header and body. The body must lie wholly inside the range; the pad
// byte that keeps chunks at even offsets may be missing at the very end of the range.
bool nextChunk(Cursor& c, Chunk& out) {
  std::uint32_t id, size;
  // The size is checked against the bytes actually left before take(), so a size of 0xFFFFFFFF in
  // a 100-byte range fails here.
  if (!c.u32(id) || !c.u32(size) || size > c.remaining())
    return false;
  out.id = id;
  out.bodyOffset = c.pos();
  out.body = c.take(size);
  // A 5-byte body is followed by one pad byte. The pad byte is skipped only when present, so an
  // odd chunk ending exactly at the range end still counts.
  if (size % 2 != 0 && c.remaining() > 0)
    c.skip(1);
  return true;
}

struct Video {
  bool found = false;
  // Position of the stream's 'strl' among all stream lists, counted from 0; it is the NN that
  // frame chunk ids carry.
  int streamIndex = -1;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  std::vector<Rgb> palette;
};

bool readBitmapInfo(std::span<const std::byte> strf, Video& v) {
  Cursor c(strf);
  std::uint32_t biSize, compression, sizeImage, clrUsed;
  std::int32_t width, height, xppm, yppm;
  std::uint16_t planes, bitCount;
  std::uint32_t clrImportant;
  if (!c.u32(biSize) || !c.i32(width) || !c.i32(height) || !c.u16(planes) || !c.u16(bitCount) ||
      !c.u32(compression) || !c.u32(sizeImage) || !c.i32(xppm) || !c.i32(yppm) || !c.u32(clrUsed) ||
      !c.u32(clrImportant))
    return false;
  // biSize may exceed 40 for longer headers. The palette starts after biSize bytes, so all of them
  // must lie inside strf.
  if (biSize < kBitmapInfoLen || biSize > strf.size() || compression != kBiRgb)
    return false;
  if (bitCount != 8 && bitCount != 24 && bitCount != 32)
    return false;
  // Width must be positive, and height nonzero within ±kMaxFrameEdge, which caps a 32-bit frame at
  // 4096*16384 = 64 MiB.
  if (width <= 0 || width > kMaxFrameEdge || height == 0 || height < -kMaxFrameEdge ||
      height > kMaxFrameEdge)
    return false;
  v.width = width;
  v.topDown = height < 0;
  v.height = height < 0 ? -height : height;
  v.bitCount = bitCount;
  if (bitCount == 8) {
    // A clrUsed of 0 means the full 256-entry palette.
    std::uint32_t colours = clrUsed == 0 ? 256u : clrUsed;
    if (colours > 256u)
      return false;
    Cursor p(strf.subspan(biSize));
    if (p.remaining() < colours * kPaletteEntryLen)
      return false;
    v.palette.resize(colours);
    for (auto& rgb : v.palette) {
      auto q = p.take(kPaletteEntryLen);
      // Entries are stored blue, green, red, reserved and are reordered into Rgb.
      rgb = Rgb{std::uint8_t(q[2]), std::uint8_t(q[1]), std::uint8_t(q[0])};
    }
  }
  return true;
}

// Walks an 'strl' list; remembers the first video stream with its format.
void readStreamList(std::span<const std::byte> strl, int streamIndex, Video& v) {
  Cursor c(strl);
  Chunk ch;
  bool isVideo = false;
  while (nextChunk(c, ch)) {
    if (ch.id == fourcc("strh")) {
      Cursor h(ch.body);
      std::uint32_t type;
      // isVideo follows the most recent 'strh'; only its fccType is compared.
      isVideo = ch.body.size() >= kStreamHeaderLen && h.u32(type) && type == fourcc("vids");
    } else if (ch.id == fourcc("strf") && isVideo && !v.found) {
      Video candidate;
      if (readBitmapInfo(ch.body, candidate)) {
        candidate.found = true;
        candidate.streamIndex = streamIndex;
        v = std::move(candidate);
      }
      // Returns after the first video 'strf' even when its format is refused. v then stays
      // unfound, and parse tries the next 'strl'.
      return;
    }
  }
}

// A frame chunk of stream n is named "NNdb" (or "NNdc") with two decimal digits.
bool isFrameChunk(Fourcc id, int streamIndex) {
  char s[4];
  for (int i = 0; i < 4; ++i)
    s[i] = char((id >> (8 * i)) & 0xFF);
  if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
    return false;
  if (s[2] != 'd' || (s[3] != 'b' && s[3] != 'c'))
    return false;
  return (s[0] - '0') * 10 + (s[1] - '0') == streamIndex;
}

// Collects frame offsets (relative to `base`) from a 'movi' list, descending into 'rec '
// lists once. Returns false on a frame too short for the format.
bool readMovie(std::span<const std::byte> movi, std::size_t base, const Video& v,
               std::size_t frameBytes, std::vector<std::size_t>& frames, bool inRecord) {
  Cursor c(movi);
  Chunk ch;
  while (nextChunk(c, ch)) {
    // Only a 'rec ' list at the top of 'movi' is entered; inRecord stops any deeper nesting, and
    // other lists are passed over.
    if (ch.id == fourcc("LIST") && !inRecord && ch.body.size() >= kListTypeLen) {
      Cursor t(ch.body);
      std::uint32_t type;
      t.u32(type);
      if (type == fourcc("rec ") &&
          !readMovie(ch.body.subspan(kListTypeLen), base + ch.bodyOffset + kListTypeLen, v,
                     frameBytes, frames, true))
        return false;
    } else if (isFrameChunk(ch.id, v.streamIndex)) {
      // A short frame rejects the whole clip. This is what lets pixel() read frameBytes() bytes
      // from any offset without checks; longer chunks are accepted and their extra bytes are
      // ignored.
      if (ch.body.size() < frameBytes)
        return false;
      frames.push_back(base + ch.bodyOffset);
    }
  }
  return true;
}

} // namespace

Rgb Clip::pixel(std::size_t f, int x, int y) const {
  // Without topDown, rows are stored bottom-up, so y = 0 of a 10-row frame reads stored row 9.
  const int row = topDown ? y : height - 1 - y;
  const std::byte* p = bytes.data() + frames[f] + std::size_t(row) * stride();
  switch (bitCount) {
  case 8: {
    const std::size_t index = std::size_t(p[x]);
    // An index past the end of a short palette gives black.
    return index < palette.size() ? palette[index] : Rgb{};
  }
  case 24:
    p += std::size_t(x) * 3;
    return Rgb{std::uint8_t(p[2]), std::uint8_t(p[1]), std::uint8_t(p[0])};
  // Covers 32 bits, since readBitmapInfo admits only 8, 24 and 32; the fourth byte is ignored.
  default:
    p += std::size_t(x) * 4;
    return Rgb{std::uint8_t(p[2]), std::uint8_t(p[1]), std::uint8_t(p[0])};
  }
}

std::optional<Clip> parse(std::span<const std::byte> data) {
  Cursor top(data);
  std::uint32_t riff, riffSize, form;
  if (!top.u32(riff) || !top.u32(riffSize) || !top.u32(form) || riff != fourcc("RIFF") ||
      form != fourcc("AVI "))
    return std::nullopt;
  // Writers that were stopped early leave a RIFF size past the end: read what is there.
  const std::size_t riffEnd = kChunkHeaderLen + std::min<std::size_t>(riffSize, data.size() - 8);
  const std::size_t bodyStart = top.pos();
  // A riffSize below 4 would end before the form type that was already read.
  if (riffEnd < bodyStart)
    return std::nullopt;
  Cursor c(data.subspan(bodyStart, riffEnd - bodyStart));

  std::uint32_t microSecPerFrame = 0;
  bool haveMainHeader = false;
  Video video;
  std::span<const std::byte> movi;
  std::size_t moviOffset = 0;
  Chunk ch;
  while (nextChunk(c, ch)) {
    // Only lists matter at the top level; 'idx1' and other chunks are skipped, because frames are
    // found by walking 'movi'.
    if (ch.id != fourcc("LIST") || ch.body.size() < kListTypeLen)
      continue;
    Cursor t(ch.body);
    std::uint32_t type;
    t.u32(type);
    auto inner = ch.body.subspan(kListTypeLen);
    if (type == fourcc("hdrl")) {
      Cursor h(inner);
      Chunk hc;
      // Counts every 'strl', video or not, so the index matches the stream number in chunk ids.
      int streamIndex = 0;
      while (nextChunk(h, hc)) {
        // Only the first field, microseconds per frame, is used. Without an avih of at least 40
        // bytes, haveMainHeader stays false and parse fails.
        if (hc.id == fourcc("avih") && hc.body.size() >= kMainHeaderLen) {
          Cursor a(hc.body);
          a.u32(microSecPerFrame);
          haveMainHeader = true;
        } else if (hc.id == fourcc("LIST") && hc.body.size() >= kListTypeLen) {
          Cursor lt(hc.body);
          std::uint32_t listType;
          lt.u32(listType);
          if (listType == fourcc("strl")) {
            if (!video.found)
              readStreamList(hc.body.subspan(kListTypeLen), streamIndex, video);
            ++streamIndex;
          }
        }
      }
    } else if (type == fourcc("movi") && movi.empty()) {
      movi = inner;
      moviOffset = bodyStart + ch.bodyOffset + kListTypeLen;
    }
  }
  // Two decimal digits can name streams 0 to 99 only.
  if (!haveMainHeader || !video.found || movi.empty() || video.streamIndex > 99)
    return std::nullopt;

  Clip clip;
  clip.width = video.width;
  clip.height = video.height;
  clip.topDown = video.topDown;
  clip.bitCount = video.bitCount;
  clip.palette = std::move(video.palette);
  clip.microSecPerFrame = microSecPerFrame;
  if (!readMovie(movi, moviOffset, video, clip.frameBytes(), clip.frames, false) ||
      clip.frames.empty())
    return std::nullopt;
  // Frame offsets point into this copy, so the clip does not depend on the caller's buffer.
  clip.bytes.assign(data.begin(), data.end());
  return clip;
}

std::optional<Clip> load(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return std::nullopt;
  // The size is checked before anything is allocated, so at most kMaxFileSize bytes are read.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  // Fails if fewer bytes arrive than file_size reported.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
    return std::nullopt;
  return parse(bytes);
}

// ---- writer ----

namespace {

// Appends little-endian values to bytes.
class Out {
public:
  void u16(std::uint16_t v) {
    b(v & 0xFF);
    b(v >> 8);
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b((v >> (8 * i)) & 0xFF);
  }
  void id(const char (&s)[5]) { u32(fourcc(s)); }
  void b(unsigned v) { bytes.push_back(std::byte(v)); }
  // Opens a chunk (or LIST with a type) and returns where its size goes.
  std::size_t open(const char (&s)[5]) {
    id(s);
    const std::size_t at = bytes.size();
    u32(0);
    return at;
  }
  void close(std::size_t at) {
    // The size counts everything after the size field, including a LIST's type. The pad byte for
    // an odd size is appended after patching and is not counted.
    const std::uint32_t size = std::uint32_t(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = std::byte((size >> (8 * i)) & 0xFF);
    if (size % 2 != 0)
      b(0);
  }
  std::vector<std::byte> bytes;
};

} // namespace

std::vector<std::byte> write(const Frames8& clip) {
  if (clip.width <= 0 || clip.height <= 0 || clip.palette.size() > 256)
    throw std::invalid_argument("avi: bad frame size or palette");
  for (const auto& frame : clip.frames)
    if (frame.size() != std::size_t(clip.width) * std::size_t(clip.height))
      throw std::invalid_argument("avi: frame of the wrong size");
  // Rows are padded to a multiple of four bytes: width 10 gives ((80 + 31) / 32) * 4 = 12.
  const std::uint32_t stride = ((std::uint32_t(clip.width) * 8 + 31) / 32) * 4;
  const std::uint32_t frameBytes = stride * std::uint32_t(clip.height);
  const std::uint32_t count = std::uint32_t(clip.frames.size());
  const std::uint32_t colours = std::uint32_t(clip.palette.size());

  Out o;
  const auto riff = o.open("RIFF");
  o.id("AVI ");
  const auto hdrl = o.open("LIST");
  o.id("hdrl");
  const auto avih = o.open("avih");
  o.u32(clip.microSecPerFrame);
  // Bytes per second: 1200-byte frames at 100000 µs give 12000. The product is taken in 64 bits,
  // and a zero frame time writes 0 instead of dividing.
  o.u32(clip.microSecPerFrame
            ? std::uint32_t(std::uint64_t(frameBytes) * 1000000u / clip.microSecPerFrame)
            : 0);
  o.u32(0);    // padding granularity
  o.u32(0x10); // AVIF_HASINDEX
  o.u32(count);
  o.u32(0); // initial frames
  o.u32(1); // streams
  o.u32(frameBytes);
  o.u32(std::uint32_t(clip.width));
  o.u32(std::uint32_t(clip.height));
  // Four reserved fields complete the 56-byte avih.
  for (int i = 0; i < 4; ++i)
    o.u32(0);
  o.close(avih);
  const auto strl = o.open("LIST");
  o.id("strl");
  const auto strh = o.open("strh");
  o.id("vids");
  o.id("DIB ");
  o.u32(0);                     // flags
  o.u16(0);                     // priority
  o.u16(0);                     // language
  o.u32(0);                     // initial frames
  o.u32(clip.microSecPerFrame); // scale / rate = seconds per frame
  o.u32(1000000);
  o.u32(0); // start
  o.u32(count);
  o.u32(frameBytes);
  o.u32(0xFFFFFFFFu); // quality: default
  o.u32(0);           // sample size
  // rcFrame: left, top, right, bottom.
  o.u16(0);
  o.u16(0);
  o.u16(std::uint16_t(clip.width));
  o.u16(std::uint16_t(clip.height));
  o.close(strh);
  const auto strf = o.open("strf");
  o.u32(kBitmapInfoLen);
  o.u32(std::uint32_t(clip.width));
  o.u32(std::uint32_t(clip.height)); // positive: rows bottom-up
  o.u16(1);
  o.u16(8);
  o.u32(kBiRgb);
  o.u32(frameBytes);
  o.u32(0);
  o.u32(0);
  o.u32(colours);
  o.u32(colours);
  for (const auto& c : clip.palette) {
    o.b(c.b);
    o.b(c.g);
    o.b(c.r);
    o.b(0);
  }
  o.close(strf);
  o.close(strl);
  o.close(hdrl);

  const auto movi = o.open("LIST");
  // idx1 offsets count from the 'movi' type, so the first frame chunk sits at offset 4.
  const std::size_t moviType = o.bytes.size();
  o.id("movi");
  std::vector<std::uint32_t> offsets;
  for (const auto& frame : clip.frames) {
    offsets.push_back(std::uint32_t(o.bytes.size() - moviType));
    const auto db = o.open("00db");
    // Input rows are top first; writing y from the bottom up stores them bottom-up, matching the
    // positive height in 'strf'.
    for (int y = clip.height - 1; y >= 0; --y) {
      for (int x = 0; x < clip.width; ++x)
        o.b(frame[std::size_t(y) * clip.width + x]);
      for (std::uint32_t pad = clip.width; pad < stride; ++pad)
        o.b(0);
    }
    o.close(db);
  }
  o.close(movi);
  // One 16-byte entry per frame: id, keyframe flag, offset and size.
  const auto idx1 = o.open("idx1");
  for (const auto off : offsets) {
    o.id("00db");
    o.u32(0x10); // AVIIF_KEYFRAME
    o.u32(off);
    o.u32(frameBytes);
  }
  o.close(idx1);
  // Closing RIFF last makes its size cover 'idx1' too.
  o.close(riff);
  return std::move(o.bytes);
}

} // namespace kx::avi
