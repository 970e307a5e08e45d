/*
 * Turns source files into entry data on worker threads. A whole file is read in one pass, checked
 * for change, translated if it looks like text, given a CRC, deflated when that shrinks it, and
 * encrypted. A big file is opened once into a shared BigSource, and compressChunk reads each piece
 * with pread. unchangedSince lets the writer confirm afterwards that the file did not move. Change
 * shows as a differing stat snapshot or a byte past the expected end.
 */
#include "platform/engines/qelzip32/SourceJobs.h"

#include "engine/Zip32.h"
#include "platform/engines/qelzip32/DeflateChunks.h"
#include "platform/engines/zipformat/Crc.h"
#include "platform/engines/zipformat/Records.h"
#include "platform/engines/zipformat/ZipCrypto.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx::zip {
namespace zf = kx::zipformat;
namespace {

// Any difference in size, in either timestamp to the nanosecond, or in inode counts as a change.
bool sameState(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_ino == b.st_ino;
}

JobResult failure(int code, std::string text) {
  JobResult r;
  r.errorCode = code;
  r.errorText = std::move(text);
  return r;
}

std::string changedText(const std::string& path) {
  return path + " changed while it was being read; nothing was changed";
}

bool looksLikeText(const uint8_t* p, size_t n) {
  return std::memchr(p, 0, std::min(n, kTextProbe)) == nullptr;
}

// Reads exactly n bytes at offset; returns the count read (less at end of file), -1 on error.
ssize_t readFully(int fd, uint8_t* dst, size_t n, uint64_t offset) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, dst + got, n - got, off_t(offset + got));
    // A call interrupted by a signal is retried rather than reported as an error.
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      return -1;
    if (r == 0)
      break;
    got += size_t(r);
  }
  return ssize_t(got);
}

} // namespace

// A CR is dropped only before an LF, and an LF gets a CR only if none precedes it. So "a\r\nb"
// becomes "a\nb" one way and "a\nb" becomes "a\r\nb" the other, while a lone CR survives. before
// and after carry neighbour bytes across piece edges; -1 matches neither.
std::vector<uint8_t> translateLineEnds(const uint8_t* p, size_t n, LineEnds mode, int before,
                                       int after) {
  std::vector<uint8_t> out;
  out.reserve(mode == LineEnds::LfToCrLf ? n + n / 16 + 16 : n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (mode == LineEnds::CrLfToLf && c == '\r') {
      int next = i + 1 < n ? p[i + 1] : after;
      if (next == '\n')
        continue;
    } else if (mode == LineEnds::LfToCrLf && c == '\n') {
      int prev = i > 0 ? p[i - 1] : before;
      if (prev != '\r')
        out.push_back('\r');
    }
    out.push_back(c);
  }
  return out;
}

JobResult compressWholeFile(const std::string& path, const Compression& c,
                            const std::optional<WholeCrypt>& crypt,
                            const std::atomic<bool>& cancelled) {
  if (cancelled.load(std::memory_order_relaxed))
    return failure(ZE_ABORT, "cancelled");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return failure(ZE_OPEN,
                   "could not open for reading: " + path + " (" + std::strerror(errno) + ")");
  JobResult r;
  struct stat before {};
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    ::close(fd);
    return failure(ZE_OPEN, "could not open for reading: " + path + " (not a plain file)");
  }
  // One byte more than the stat size is requested. A 100-byte file must read back exactly 100, and
  // 101 means it grew.
  std::vector<uint8_t> plain(size_t(before.st_size) + 1);
  ssize_t got = readFully(fd, plain.data(), plain.size(), 0);
  struct stat after {};
  bool statOk = ::fstat(fd, &after) == 0;
  int readErr = errno;
  ::close(fd);
  if (got < 0)
    return failure(ZE_READ, "could not read " + path + " (" + std::strerror(readErr) + ")");
  // A short read, a failed second stat or any state difference is reported as a change.
  if (uint64_t(got) != uint64_t(before.st_size) || !statOk || !sameState(before, after))
    return failure(ZE_READ, changedText(path));
  plain.resize(size_t(got));
  // plainSize and the CRC are taken after translation.
  if (c.lineEnds != LineEnds::Keep && looksLikeText(plain.data(), plain.size()))
    plain = translateLineEnds(plain.data(), plain.size(), c.lineEnds, -1, -1);
  r.st = before;
  r.plainSize = plain.size();
  r.crc = zf::crc32(0, plain.data(), plain.size());
  r.method = 0;
  // Deflated output is kept only when strictly smaller; empty files and level 0 are stored.
  if (c.level > 0 && !plain.empty()) {
    std::vector<uint8_t> packed = deflateWhole(plain.data(), plain.size(), c.level);
    if (packed.size() < plain.size()) {
      r.data = std::move(packed);
      r.method = 8;
    }
  }
  if (r.method == 0)
    r.data = std::move(plain);
  if (crypt) {
    zf::ZipCrypto cipher(crypt->password);
    std::vector<uint8_t> out(zf::kCryptHeaderLen + r.data.size());
    // The whole entry's CRC is known here, so its high byte serves as the header's check byte.
    cipher.makeHeader(out.data(), crypt->random.data(), uint8_t(r.crc >> 24));
    std::memcpy(out.data() + zf::kCryptHeaderLen, r.data.data(), r.data.size());
    cipher.encrypt(out.data() + zf::kCryptHeaderLen, r.data.size());
    r.data = std::move(out);
    r.encrypted = true;
  }
  return r;
}

// Chunk jobs share the source through shared_ptr, so the descriptor closes after the last holder
// lets go.
BigSource::~BigSource() {
  if (fd >= 0)
    ::close(fd);
}

// Text is decided once, from the first kTextProbe bytes, so every chunk translates alike. On
// failure the source is dropped, and its destructor closes any opened descriptor.
std::shared_ptr<BigSource> openBigSource(const std::string& path, const Compression& c,
                                         int& errorCode, std::string& errorText) {
  auto src = std::make_shared<BigSource>();
  src->path = path;
  src->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (src->fd < 0 || ::fstat(src->fd, &src->st) != 0 || !S_ISREG(src->st.st_mode)) {
    errorCode = ZE_OPEN;
    errorText = "could not open for reading: " + path + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  if (c.lineEnds != LineEnds::Keep) {
    std::vector<uint8_t> probe(kTextProbe);
    ssize_t got = readFully(src->fd, probe.data(), probe.size(), 0);
    src->text = got >= 0 && looksLikeText(probe.data(), size_t(got));
  }
  return src;
}

JobResult compressChunk(const BigSource& src, uint64_t offset, uint64_t length, bool last,
                        const Compression& c, const std::atomic<bool>& cancelled) {
  if (cancelled.load(std::memory_order_relaxed))
    return failure(ZE_ABORT, "cancelled");
  bool translate = src.text && c.lineEnds != LineEnds::Keep;
  // With translation the byte on each side of the chunk decides a line end at its edge.
  uint64_t lead = translate && offset > 0 ? 1 : 0;
  uint64_t trail = translate ? 1 : 0;
  std::vector<uint8_t> buf(size_t(lead + length + trail));
  ssize_t got = readFully(src.fd, buf.data(), buf.size(), offset - lead);
  if (got < 0)
    return failure(ZE_READ, "could not read " + src.path + " (" + std::strerror(errno) + ")");
  // Fewer than lead plus length bytes means the file shrank; on the last chunk, any byte beyond
  // means it grew.
  if (uint64_t(got) < lead + length || (last && uint64_t(got) > lead + length))
    return failure(ZE_READ, changedText(src.path));
  JobResult r;
  const uint8_t* p = buf.data() + lead;
  std::vector<uint8_t> plain;
  if (translate) {
    int before = lead ? buf[0] : -1;
    int after = uint64_t(got) > lead + length ? buf[size_t(lead + length)] : -1;
    plain = translateLineEnds(p, size_t(length), c.lineEnds, before, after);
  } else {
    buf.resize(size_t(lead + length));
    plain = std::move(buf);
    p = plain.data();
  }
  const uint8_t* data = translate ? plain.data() : p;
  size_t n = translate ? plain.size() : size_t(length);
  r.plainSize = n;
  r.crc = zf::crc32(0, data, n);
  if (c.level == 0) {
    r.method = 0;
    r.data.assign(data, data + n);
  } else {
    r.method = 8;
    // Only the last chunk ends the deflate stream; middle ones leave it open so the pieces join
    // into one stream.
    r.data = last ? deflateWhole(data, n, c.level) : deflateMiddle(data, n, c.level);
  }
  return r;
}

bool unchangedSince(const BigSource& src) {
  struct stat now {};
  if (::fstat(src.fd, &now) != 0 || !sameState(src.st, now))
    return false;
  uint8_t extra;
  // A zero-byte read at the recorded size shows nothing was appended.
  return ::pread(src.fd, &extra, 1, src.st.st_size) == 0;
}

} // namespace kx::zip
