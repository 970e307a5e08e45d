// Entries too large to decode in one buffer stream through fixed-size buffers. These cases end
// in input that expands to far more than one output buffer, so a codec still holds output after
// it has taken the last input byte: the deflate back-ends (zlib and ISA-L, chosen with
// KESTRIX_INFLATE), bzip2, zstd, xz and LZMA must all give it out in full.
#include "UnzipHarness.h"
#include "ZipBuilder.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

using namespace kxtest;

namespace {

// Text that compresses moderately, then a long run that compresses to almost nothing: the
// stream's last few hundred bytes stand for megabytes.
std::string textThenZeros(size_t text, size_t zeros) {
  std::string s;
  uint32_t x = 7;
  while (s.size() < text) {
    x = x * 1103515245u + 12345u;
    s += "row " + std::to_string(x >> 20) + "\n";
  }
  s.resize(text);
  return s + std::string(zeros, '\0');
}

std::string bzip2Bytes(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 1024, '\0');
  unsigned len = unsigned(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                     unsigned(data.size()), 9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

std::string zstdBytes(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

std::string xzBytes(const std::string& data) {
  std::string out(data.size() + 4096, '\0');
  size_t len = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                    reinterpret_cast<uint8_t*>(out.data()), &len, out.size()),
            LZMA_OK);
  out.resize(len);
  return out;
}

// ZIP's LZMA layout: version bytes, the properties' length, the properties, the raw stream
// (taken from liblzma's .lzma output, whose 13-byte header holds the properties and a size).
std::string zipLzmaBytes(const std::string& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream ls = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&ls, &options), LZMA_OK);
  std::string alone(data.size() + 4096, '\0');
  ls.next_in = reinterpret_cast<const uint8_t*>(data.data());
  ls.avail_in = data.size();
  ls.next_out = reinterpret_cast<uint8_t*>(alone.data());
  ls.avail_out = alone.size();
  EXPECT_EQ(lzma_code(&ls, LZMA_FINISH), LZMA_STREAM_END);
  alone.resize(alone.size() - ls.avail_out);
  lzma_end(&ls);
  return std::string("\x10\x02\x05\x00", 4) + alone.substr(0, 5) + alone.substr(13);
}

class UnzipStreams : public ::testing::Test {
protected:
  // Tests and extracts every entry of `entries`, checking each file's content.
  void roundTrip(const std::vector<BuildEntry>& entries, const std::string& what) {
    fs::path zip = t.path / "s.zip";
    writeFile(zip, buildZip(entries));
    Recorder test;
    EXPECT_EQ(unzip(zip, out(), test, {.mode = Mode::Test, .include = {}}), UZ_OK) << what << "\n"
                                                                                   << test.all();
    fs::remove_all(out());
    Recorder ex;
    EXPECT_EQ(unzip(zip, out(), ex), UZ_OK) << what << "\n" << ex.all();
    for (const BuildEntry& e : entries)
      EXPECT_TRUE(readFile(out() / e.name) == e.data) << what << ": " << e.name;
  }
  TempDir t;
  fs::path out() const { return t.path / "out"; }
};

TEST_F(UnzipStreams, LargeDeflateEntriesStreamInFullThroughEitherBackEnd) {
  // Past the whole-buffer limit, so they stream. Their ends fall just past, on and well past a
  // multiple of either back-end's output buffer, so the last output comes from input the codec
  // has already taken.
  struct Shape {
    size_t text, tail;
  } shapes[] = {{256u << 10, 0}, {256u << 10, 1}, {256u << 10, 100},
                {1u << 20, 0},   {1u << 20, 300}, {256u << 10, 70000}};
  std::vector<BuildEntry> entries;
  for (const Shape& s : shapes)
    entries.push_back({.name = std::to_string(s.text) + "+" + std::to_string(s.tail),
                       .data = textThenZeros(s.text, (33u << 20) + s.tail)});
  fs::path zip = t.path / "deflate.zip";
  writeFile(zip, buildZip(entries));
  for (const char* backEnd : {"zlib", "isal"}) {
    EnvGuard inflate("KESTRIX_INFLATE", backEnd);
    Recorder r; // the CRC and size checks of a test cover every byte
    EXPECT_EQ(unzip(zip, out(), r, {.mode = Mode::Test, .include = {}}), UZ_OK) << backEnd << "\n"
                                                                                << r.all();
  }
}

TEST_F(UnzipStreams, LargeBzip2ZstdXzAndLzmaEntriesStreamInFull) {
  // Zstd frames may follow each other in one entry; the short first frame puts the second's
  // blocks out of step with the output buffer.
  const std::string data = textThenZeros(300000, 3u << 20);
  const std::string first = textThenZeros(100000, 0);
  roundTrip({{.name = "b.bz2", .data = data, .method = 12, .rawData = bzip2Bytes(data)},
             {.name = "z.zst",
              .data = first + data,
              .method = 93,
              .rawData = zstdBytes(first) + zstdBytes(data)},
             {.name = "x.xz", .data = data, .method = 95, .rawData = xzBytes(data)},
             {.name = "l.lzma", .data = data, .method = 14, .rawData = zipLzmaBytes(data)}},
            "other methods");
}

} // namespace
