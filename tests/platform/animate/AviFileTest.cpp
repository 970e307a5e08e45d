// The AVI reader accepts the clips we write and the layouts other writers use, and refuses
// every malformed file without reading outside it: truncated and mutated clips included.
#include "platform/animate/AviFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Bytes = std::vector<std::byte>;

// Builds AVI files byte by byte so the reader can be fed valid layouts and files with a single
// fault. put32, put16, putId, chunk and list write little-endian RIFF pieces. A Recipe holds the
// knobs, and build assembles the header list, the stream lists and the frame list from one Recipe.
// Pixel bytes come from sample, a formula of frame, position and channel, so each expected byte
// can be recomputed after parsing. The tests cover accepted layouts, palette lookup, refused
// files, every cut and single-byte change, and a round trip through the library's writer.
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(std::byte((v >> (8 * i)) & 0xFF));
}
// Low byte first, the same little-endian order as put32.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(std::byte(v & 0xFF));
  b.push_back(std::byte(v >> 8));
}
void putId(Bytes& b, const std::string& id) {
  for (char c : id)
    b.push_back(std::byte(c));
}
// A RIFF chunk is a four-character id, then the body size without the pad byte, then the body,
// then one zero byte when the size is odd. E.g. a 5-byte body takes 8 + 5 + 1 = 14 bytes.
Bytes chunk(const std::string& id, const Bytes& body) {
  Bytes b;
  putId(b, id);
  put32(b, std::uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2)
    b.push_back(std::byte(0));
  return b;
}
// A LIST chunk is a chunk whose body starts with the list type, followed by its parts.
Bytes list(const std::string& type, const std::vector<Bytes>& parts) {
  Bytes body;
  putId(body, type);
  for (const auto& p : parts)
    body.insert(body.end(), p.begin(), p.end());
  return chunk("LIST", body);
}

// Knobs for a hand-built clip; each malformed case below turns one of them.
struct Recipe {
  std::string riffId = "RIFF", form = "AVI ";
  std::int32_t width = 3, height = 2;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t biSize = 40;
  std::uint32_t clrUsed = 0;
  // Palette entries are written after the format header. They are set apart from clrUsed, so a
  // mismatch between the two can be built.
  int paletteEntries = 0;
  std::string streamType = "vids";
  bool audioStreamFirst = false;
  bool withMainHeader = true;
  bool withFormat = true;
  bool inRecordList = false;
  int frames = 2;
  int shortBy = 0;     // bytes missing from each frame chunk
  std::string frameId; // default "NNdb" for the video stream
  bool junkBetween = false;
};

// Bytes per row, rounded up to a multiple of four; e.g. width 5 at 24 bits is 15 bytes, padded to
// 16. abs still gives a size for a negative width.
std::size_t strideOf(const Recipe& s) {
  return ((std::size_t(std::abs(s.width)) * s.bitCount + 31) / 32) * 4;
}
// The uint8 cast wraps large sums; e.g. frame 1, x 2, y 0, channel 0 gives 50 + 40 + 0 + 0 + 1 =
// 91.
std::uint8_t sample(int frame, int x, int y, int channel) {
  return std::uint8_t(frame * 50 + x * 20 + y * 7 + channel * 3 + 1);
}

Bytes build(const Recipe& s) {
  Bytes avih;
  put32(avih, 40000); // 25 frames a second
  // The other 13 fields of the 56-byte main header stay zero.
  for (int i = 0; i < 13; ++i)
    put32(avih, 0);
  Bytes strf;
  // Format block in BITMAPINFOHEADER order: size, width, height, planes, bit count, compression,
  // three zero fields, colours used and one zero field. That is 40 bytes before any palette.
  put32(strf, s.biSize);
  put32(strf, std::uint32_t(s.width));
  put32(strf, std::uint32_t(s.height));
  put16(strf, 1);
  put16(strf, s.bitCount);
  put32(strf, s.compression);
  for (int i = 0; i < 3; ++i)
    put32(strf, 0);
  put32(strf, s.clrUsed);
  put32(strf, 0);
  for (int i = 0; i < s.paletteEntries; ++i) {
    strf.push_back(std::byte(i * 3)); // blue, green, red, reserved
    strf.push_back(std::byte(i * 2));
    strf.push_back(std::byte(i));
    strf.push_back(std::byte(0));
  }
  std::vector<Bytes> streams;
  // The video stream's number picks the frame chunk id: 00db normally, 01db when an audio stream
  // comes first.
  const int videoIndex = s.audioStreamFirst ? 1 : 0;
  // The audio stream list holds an auds header and an 18-byte zero format.
  if (s.audioStreamFirst) {
    Bytes strh;
    putId(strh, "auds");
    put32(strh, 0);
    streams.push_back(list("strl", {chunk("strh", strh), chunk("strf", Bytes(18))}));
  }
  Bytes strh;
  // The stream type comes from the recipe, so setting it to auds leaves no video stream.
  putId(strh, s.streamType);
  putId(strh, "DIB ");
  std::vector<Bytes> strl{chunk("strh", strh)};
  if (s.withFormat)
    strl.push_back(chunk("strf", strf));
  streams.push_back(list("strl", strl));
  std::vector<Bytes> hdrl;
  if (s.withMainHeader)
    hdrl.push_back(chunk("avih", avih));
  hdrl.insert(hdrl.end(), streams.begin(), streams.end());

  // rows is the size of the height; a negative height means rows are stored top-down.
  const int rows = s.height < 0 ? -s.height : s.height;
  std::vector<Bytes> movi;
  const std::string id =
      !s.frameId.empty() ? s.frameId : std::string("0") + char('0' + videoIndex) + "db";
  for (int f = 0; f < s.frames; ++f) {
    Bytes pixels(strideOf(s) * std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
      const int y = s.height < 0 ? row : rows - 1 - row; // y counted from the top
      for (int x = 0; x < std::abs(s.width); ++x) {
        const int bpp = s.bitCount / 8;
        for (int c = 0; c < bpp; ++c)
          pixels[row * strideOf(s) + x * bpp + c] = std::byte(sample(f, x, y, c));
      }
    }
    // Cuts shortBy bytes from the end of each frame, never past an empty frame.
    pixels.resize(pixels.size() - std::min<std::size_t>(pixels.size(), s.shortBy));
    // The 3-byte JUNK chunk is odd, so its pad byte must be skipped before each frame.
    if (s.junkBetween)
      movi.push_back(chunk("JUNK", Bytes(3)));
    movi.push_back(chunk(id, pixels));
    // With an audio stream first, each frame is followed by an audio chunk the reader must step
    // over.
    if (s.audioStreamFirst)
      movi.push_back(chunk("00wb", Bytes(5)));
  }
  // Frames sit either directly in the movi list or one level down in a rec list.
  Bytes moviList = s.inRecordList ? list("movi", {list("rec ", movi)}) : list("movi", movi);
  Bytes body;
  putId(body, s.form);
  for (const auto& p : {list("hdrl", hdrl), moviList})
    body.insert(body.end(), p.begin(), p.end());
  Bytes file;
  putId(file, s.riffId);
  // The RIFF size counts the form type and both lists, but not the 8-byte RIFF header itself.
  put32(file, std::uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A named change to the default Recipe; SCOPED_TRACE shows the name when a case fails.
struct Variant {
  const char* name;
  std::function<void(Recipe&)> change;
};

TEST(AviFile, ReadsTheLayoutsPlayersMeet) {
  const Variant cases[] = {
      {"24-bit bottom-up", [](Recipe&) {}},
      {"24-bit top-down", [](Recipe& s) { s.height = -2; }},
      {"32-bit", [](Recipe& s) { s.bitCount = 32; }},
      {"width needing row padding", [](Recipe& s) { s.width = 5; }},
      {"frames inside a rec list", [](Recipe& s) { s.inRecordList = true; }},
      {"odd junk chunks between frames", [](Recipe& s) { s.junkBetween = true; }},
      {"video as second stream", [](Recipe& s) { s.audioStreamFirst = true; }},
      {"compressed-frame chunk name", [](Recipe& s) { s.frameId = "00dc"; }},
      {"larger format block",
       [](Recipe& s) {
         // A format block longer than 40 bytes, followed by one palette entry, must still be
         // accepted with 24-bit frames.
         s.biSize = 44;
         s.paletteEntries = 1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recipe s;
    c.change(s);
    const auto clip = kx::avi::parse(build(s));
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->width, s.width);
    EXPECT_EQ(clip->height, s.height < 0 ? -s.height : s.height);
    EXPECT_EQ(clip->microSecPerFrame, 40000u);
    ASSERT_EQ(clip->frames.size(), std::size_t(s.frames));
    // Every pixel must give back sample, with channels read as blue, green and red, whatever the
    // row order, padding or chunk layout.
    for (int f = 0; f < s.frames; ++f)
      for (int y = 0; y < clip->height; ++y)
        for (int x = 0; x < clip->width; ++x) {
          const auto p = clip->pixel(f, x, y);
          ASSERT_EQ(p.b, sample(f, x, y, 0));
          ASSERT_EQ(p.g, sample(f, x, y, 1));
          ASSERT_EQ(p.r, sample(f, x, y, 2));
        }
  }
}

TEST(AviFile, PaletteFramesMapThroughTheirColours) {
  Recipe s;
  s.bitCount = 8;
  s.clrUsed = 200;
  s.paletteEntries = 200;
  const auto clip = kx::avi::parse(build(s));
  ASSERT_TRUE(clip.has_value());
  ASSERT_EQ(clip->palette.size(), 200u);
  // The index for frame 1 at (2, 0) is 91, so build's palette entry is red 91, green 182 and blue
  // 273, which wraps to 17.
  const std::uint8_t index = sample(1, 2, 0, 0);
  const auto p = clip->pixel(1, 2, 0);
  EXPECT_EQ(p.r, index);
  EXPECT_EQ(p.g, std::uint8_t(index * 2));
  EXPECT_EQ(p.b, std::uint8_t(index * 3));
  // An index past the palette's end shows black rather than reading beyond it.
  s.paletteEntries = s.clrUsed = 10;
  const auto small = kx::avi::parse(build(s));
  ASSERT_TRUE(small.has_value());
  const auto black = small->pixel(1, 2, 1); // index 98
  EXPECT_EQ(black.r + black.g + black.b, 0);
}

TEST(AviFile, RefusesMalformedClips) {
  const Variant cases[] = {
      {"not RIFF", [](Recipe& s) { s.riffId = "RIFX"; }},
      {"RIFF but not AVI", [](Recipe& s) { s.form = "WAVE"; }},
      {"no main header", [](Recipe& s) { s.withMainHeader = false; }},
      {"no stream format", [](Recipe& s) { s.withFormat = false; }},
      {"only an audio stream", [](Recipe& s) { s.streamType = "auds"; }},
      {"compressed frames", [](Recipe& s) { s.compression = 1; }},
      {"16-bit pixels", [](Recipe& s) { s.bitCount = 16; }},
      {"zero width", [](Recipe& s) { s.width = 0; }},
      {"negative width", [](Recipe& s) { s.width = -3; }},
      {"zero height", [](Recipe& s) { s.height = 0; }},
      {"huge width", [](Recipe& s) { s.width = kx::avi::kMaxFrameEdge + 1; }},
      {"format block size past its chunk", [](Recipe& s) { s.biSize = 400; }},
      {"format block size too small", [](Recipe& s) { s.biSize = 12; }},
      {"8-bit without palette", [](Recipe& s) { s.bitCount = 8; }},
      {"8-bit with more than 256 colours",
       [](Recipe& s) {
         s.bitCount = 8;
         s.clrUsed = s.paletteEntries = 257;
       }},
      {"frame shorter than the format", [](Recipe& s) { s.shortBy = 1; }},
      {"no frames", [](Recipe& s) { s.frames = 0; }},
      {"frames of another stream", [](Recipe& s) { s.frameId = "01db"; }},
  };
  // Each case changes one field of an otherwise valid clip, so a parse that succeeds means that
  // one fault went unnoticed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recipe s;
    c.change(s);
    EXPECT_FALSE(kx::avi::parse(build(s)).has_value());
  }
}

// Frames must lie wholly inside the bytes the reader kept.
void expectFramesInside(const std::optional<kx::avi::Clip>& clip) {
  // A changed file that is refused has nothing to check.
  if (!clip)
    return;
  ASSERT_FALSE(clip->frames.empty());
  for (auto off : clip->frames)
    ASSERT_LE(off + clip->frameBytes(), clip->bytes.size());
  // Touches the last pixel of the last frame, so any read past the kept bytes happens inside the
  // test.
  clip->pixel(clip->frames.size() - 1, clip->width - 1, clip->height - 1);
}

TEST(AviFile, TruncatedAndMutatedFilesNeverReadOutside) {
  Recipe s;
  s.bitCount = 8;
  s.clrUsed = s.paletteEntries = 4;
  const Bytes good = build(s);
  ASSERT_TRUE(kx::avi::parse(good).has_value());
  // Every proper prefix, from zero bytes to one short of the whole file, must be refused.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE("prefix " + std::to_string(n));
    // The frame list runs to the end of the file, so any cut leaves it incomplete.
    EXPECT_FALSE(kx::avi::parse(std::span(good).first(n)).has_value());
  }
  // Each byte is set in turn to four values. The changed file may parse or not, but if it parses,
  // its frames must fit in its bytes.
  for (std::size_t i = 0; i < good.size(); ++i)
    for (unsigned v : {0x00u, 0x7Fu, 0x80u, 0xFFu}) {
      Bytes bad = good;
      bad[i] = std::byte(v);
      expectFramesInside(kx::avi::parse(bad));
    }
}

TEST(AviFile, WriterOutputReadsBack) {
  kx::avi::Frames8 in;
  in.width = 7;
  in.height = 3;
  in.microSecPerFrame = 66666;
  in.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int f = 0; f < 4; ++f) {
    std::vector<std::uint8_t> px(21);
    // The index cycles through the three palette colours and shifts by one per frame, so no two
    // consecutive frames are alike.
    for (int i = 0; i < 21; ++i)
      px[i] = std::uint8_t((i + f) % 3);
    in.frames.push_back(px);
  }
  const auto clip = kx::avi::parse(kx::avi::write(in));
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->width, 7);
  EXPECT_EQ(clip->height, 3);
  EXPECT_EQ(clip->microSecPerFrame, 66666u);
  ASSERT_EQ(clip->frames.size(), 4u);
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 21; ++i) {
      // Pixels are stored row by row from the top: i % 7 is x and i / 7 is y.
      const auto p = clip->pixel(f, i % 7, i / 7);
      const auto& want = in.palette[(i + f) % 3];
      ASSERT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b) << f << " " << i;
    }
  // A frame one byte short of width times height makes the writer throw.
  in.frames[2].pop_back();
  EXPECT_THROW(kx::avi::write(in), std::invalid_argument);
}

} // namespace
