// The work done on the workers for one entry to add: reading a source file, translating line
// ends, computing the CRC, compressing and (for whole entries) encrypting. A file up to
// kWholeLimit bytes is one job; a bigger one is cut into kChunkSize pieces, each a job of its
// own, read with pread from one shared descriptor.
#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::zip {

inline constexpr uint64_t kChunkSize = uint64_t(1) << 20;
inline constexpr uint64_t kWholeLimit = 2 * kChunkSize;
// Files that look like text (no zero byte in their first kTextProbe bytes) get line ends
// translated when asked.
inline constexpr size_t kTextProbe = 64 * 1024;

enum class LineEnds { Keep, CrLfToLf, LfToCrLf };

struct Compression {
  int level = 6; // 0 stores
  LineEnds lineEnds = LineEnds::Keep;
};

// What encrypting a whole entry needs: the password and eleven random bytes for its header.
struct WholeCrypt {
  std::string password;
  std::array<uint8_t, 11> random{};
};

struct JobResult {
  int errorCode = 0;         // a ZE_ code; 0 = fine
  std::string errorText;     // the "zip error:" sentence
  std::vector<uint8_t> data; // what goes into the archive after the local header
  uint32_t crc = 0;
  uint64_t plainSize = 0; // bytes after line-end translation
  uint16_t method = 0;    // for whole entries: 0 stored, 8 deflated
  bool encrypted = false; // data starts with the 12-byte encryption header
  struct stat st {};      // the file as it was read (whole entries)
};

// Reads and compresses a whole file. A file that changes while it is read, or that cannot be
// read completely, gives an error result.
JobResult compressWholeFile(const std::string& path, const Compression& c,
                            const std::optional<WholeCrypt>& crypt,
                            const std::atomic<bool>& cancelled);

// A big source file, opened once; chunk jobs share it.
struct BigSource {
  ~BigSource();
  int fd = -1;
  std::string path;
  struct stat st {};
  bool text = false; // translate line ends (decided from the start of the file)
};

// Opens path for chunked reading; errorCode/errorText set on failure.
std::shared_ptr<BigSource> openBigSource(const std::string& path, const Compression& c,
                                         int& errorCode, std::string& errorText);

// Compresses chunk [offset, offset + length) of src; the last chunk ends the deflate stream.
JobResult compressChunk(const BigSource& src, uint64_t offset, uint64_t length, bool last,
                        const Compression& c, const std::atomic<bool>& cancelled);

// True when the file behind src is still as it was when opened (size, times, no more data).
bool unchangedSince(const BigSource& src);

// Line-end translation of one piece; before/after are the bytes just outside it (-1 none).
std::vector<uint8_t> translateLineEnds(const uint8_t* p, size_t n, LineEnds mode, int before,
                                       int after);

} // namespace kx::zip
