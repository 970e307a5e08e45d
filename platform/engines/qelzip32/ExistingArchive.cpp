#include "platform/engines/qelzip32/ExistingArchive.h"

#include "engine/Zip32.h"
#include "platform/engines/zipformat/Crc.h"
#include "platform/engines/zipformat/Cursor.h"
#include "platform/engines/zipformat/Names.h"
#include "platform/engines/zipformat/Records.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kx::zip {
namespace zf = kx::zipformat;
namespace {

constexpr size_t kWindow = size_t(1) << 20;

bool hasZip64Extra(std::string_view extra) {
  return zf::findExtra(extra, zf::kExtraZip64).has_value();
}

// Length of the data descriptor at pos (0 when none is recognised).
uint64_t descriptorLength(const zf::Source& src, uint64_t pos, uint64_t limit, bool zip64,
                          uint32_t crc) {
  uint8_t buf[24] = {};
  size_t n = size_t(std::min<uint64_t>(sizeof buf, limit > pos ? limit - pos : 0));
  if (n < zf::kDataDescriptorLen || !src.readAt(pos, buf, n))
    return 0;
  zf::Cursor c(buf, n);
  uint32_t first = c.u32();
  bool signature = first == zf::kDataDescriptorSignature && (crc != first || n >= 16);
  uint64_t len = (signature ? 4 : 0) + (zip64 ? zf::kDataDescriptorLen64 : zf::kDataDescriptorLen);
  return len <= n ? len : 0;
}

// Reads through one window of the file. Checking the local headers in file order then costs
// one read for several small neighbouring entries instead of two reads for each.
class WindowedSource final : public zf::Source {
public:
  explicit WindowedSource(const zf::Source& file) : file_(file), buf_(16 * 1024) {}
  uint64_t size() const override { return file_.size(); }
  bool readAt(uint64_t offset, void* dst, size_t n) const override {
    if (n > buf_.size())
      return file_.readAt(offset, dst, n);
    if (offset < start_ || offset - start_ > len_ || n > len_ - (offset - start_)) {
      uint64_t size = file_.size();
      if (offset > size || n > size - offset)
        return false;
      len_ = size_t(std::min<uint64_t>(buf_.size(), size - offset));
      start_ = offset;
      if (!file_.readAt(offset, buf_.data(), len_)) {
        len_ = 0;
        return false;
      }
    }
    if (n)
      std::memcpy(dst, buf_.data() + (offset - start_), n);
    return true;
  }

private:
  const zf::Source& file_;
  mutable std::vector<uint8_t> buf_;
  mutable uint64_t start_ = 0;
  mutable size_t len_ = 0;
};

// What a peer reads of a kept record is its local header, so that header must agree with the
// central record the new directory is written from, and the record (header, data, data
// descriptor) must end before the next one begins. Anything else is refused rather than
// copied into an archive that would read back differently or not at all.
std::string checkLocal(const zf::CentralEntry& ce, const zf::LocalHeader& lh) {
  if (lh.rawName != ce.rawName)
    return "its local header names another entry";
  if (lh.method != ce.method || (lh.flags & zf::kFlagEncrypted) != (ce.flags & zf::kFlagEncrypted))
    return "its local header disagrees with the directory on how the data is stored";
  if (!(lh.flags & zf::kFlagDataDescriptor) &&
      (lh.crc32 != ce.crc32 || lh.compressedSize != ce.compressedSize ||
       lh.uncompressedSize != ce.uncompressedSize))
    return "its local header disagrees with the directory on its sizes or CRC";
  return {};
}

} // namespace

int readExisting(const std::string& path, ExistingArchive& out, std::string& detail) {
  if (!out.file.open(path)) {
    detail = "could not open " + path + " (" + std::strerror(errno) + ")";
    return ZE_OPEN;
  }
  zf::Directory dir;
  std::string why;
  zf::Error err = zf::readDirectory(out.file, dir, &why);
  if (err != zf::Error::Ok) {
    detail = path + ": " + (why.empty() ? zf::errorText(err) : why);
    return err == zf::Error::Truncated ? ZE_EOF : ZE_FORM;
  }
  out.comment = dir.comment;
  out.preamble = dir.centralOffset;
  size_t n = dir.entries.size();
  out.entries.resize(n);
  WindowedSource src(out.file);
  // In file order, so that the window serves neighbouring headers.
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return dir.entries[a].localHeaderOffset < dir.entries[b].localHeaderOffset;
  });
  // Where the next record begins after each one (the directory after the last): a data
  // descriptor is looked for only before it.
  std::vector<uint64_t> next(n, dir.centralOffset);
  for (size_t k = n; k-- > 1;) {
    uint64_t here = dir.entries[order[k - 1]].localHeaderOffset;
    uint64_t there = dir.entries[order[k]].localHeaderOffset;
    next[k - 1] =
        there > here && there <= dir.centralOffset - dir.prefix ? there + dir.prefix : next[k];
  }
  for (size_t k = 0; k < n; ++k) {
    size_t i = order[k];
    zf::CentralEntry& ce = dir.entries[i];
    OldEntry& e = out.entries[i];
    auto refuse = [&](int code, std::string why) {
      e.problemCode = code;
      e.problem = ce.name + ": " + why;
    };
    // The offset is checked before anything adds to it: with the prefix it must stay before
    // the directory.
    zf::LocalHeader lh;
    if (ce.localHeaderOffset > dir.centralOffset - dir.prefix) {
      refuse(ZE_FORM, "its local header lies outside the archive");
      continue;
    }
    // Whatever lies before the first record, also one that cannot be copied, is the
    // self-extractor stub.
    e.start = ce.localHeaderOffset + dir.prefix;
    out.preamble = std::min(out.preamble, e.start);
    if ((err = zf::readLocalHeader(src, dir, ce, lh, &why)) != zf::Error::Ok) {
      refuse(err == zf::Error::Truncated ? ZE_EOF : ZE_FORM,
             why.empty() ? zf::errorText(err) : why);
    } else if (std::string local = checkLocal(ce, lh); !local.empty()) {
      refuse(ZE_FORM, local);
    } else {
      e.end = lh.dataOffset + ce.compressedSize;
      if (ce.flags & zf::kFlagDataDescriptor) {
        uint64_t d = descriptorLength(src, e.end, std::max(next[k], e.end), hasZip64Extra(lh.extra),
                                      ce.crc32);
        if (d == 0)
          refuse(ZE_FORM, "the data descriptor is missing");
        e.end += d;
      }
    }
  }
  for (size_t i = 0; i < n; ++i)
    out.entries[i].central = std::move(dir.entries[i]);
  return ZE_OK;
}

int checkKept(const std::string& path, const ExistingArchive& archive,
              const std::vector<size_t>& kept, std::string& detail) {
  for (size_t i : kept) {
    const OldEntry& e = archive.entries[i];
    if (e.problemCode != 0) {
      detail = path + ": " + e.problem;
      return e.problemCode;
    }
  }
  // Each record must end where the next begins at the latest: records that share bytes (an
  // overlap bomb, or sizes that reach into the next record) are refused, not copied twice.
  std::vector<size_t> order(kept);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return archive.entries[a].start < archive.entries[b].start;
  });
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    const OldEntry& a = archive.entries[order[k]];
    const OldEntry& b = archive.entries[order[k + 1]];
    if (a.end > b.start) {
      detail =
          path + ": " + a.central.name + ": its data runs into the next entry, " + b.central.name;
      return ZE_FORM;
    }
  }
  return ZE_OK;
}

// ---- Repair ---------------------------------------------------------------------------------

namespace {

// Finds local header signatures, reading the file through one window that later searches
// reuse: a file packed with signatures costs one pass over it, not a window per signature.
class SignatureScanner {
public:
  explicit SignatureScanner(const zf::Source& src) : src_(src), buf_(kWindow) {}

  // The next signature at or after from, or UINT64_MAX.
  uint64_t next(uint64_t from) {
    uint64_t size = src_.size();
    while (from < size && size - from >= 4) {
      if (from < start_ || from - start_ > len_ || len_ - (from - start_) < 4) {
        len_ = size_t(std::min<uint64_t>(buf_.size(), size - from));
        start_ = from;
        if (!src_.readAt(from, buf_.data(), len_)) {
          len_ = 0;
          return UINT64_MAX;
        }
      }
      size_t at = size_t(from - start_);
      for (size_t i = at; i + 4 <= len_; ++i)
        if (buf_[i] == 'P' && buf_[i + 1] == 'K' && buf_[i + 2] == 3 && buf_[i + 3] == 4)
          return start_ + i;
      from = start_ + len_ - 3; // a signature may straddle the window's end
    }
    return UINT64_MAX;
  }

private:
  const zf::Source& src_;
  std::vector<uint8_t> buf_;
  uint64_t start_ = 0;
  size_t len_ = 0;
};

struct Checked {
  bool ok = false;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint32_t crc = 0;
  std::string why;
};

// Inflates from pos until the stream ends; sizes and CRC of what came out. budget is the
// number of compressed bytes the whole repair may still feed to inflate: a file made of
// many false starts cannot make the search quadratic.
Checked inflateFrom(const zf::Source& src, uint64_t pos, uint64_t& budget) {
  Checked r;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    r.why = "out of memory";
    return r;
  }
  std::vector<uint8_t> in(256 * 1024), out(256 * 1024);
  uint64_t size = src.size();
  uint64_t next = pos;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (z.avail_in == 0) {
      size_t n = size_t(std::min<uint64_t>({in.size(), size - next, budget}));
      if (n == 0 || !src.readAt(next, in.data(), n))
        break;
      budget -= n;
      next += n;
      z.next_in = in.data();
      z.avail_in = unsigned(n);
    }
    z.next_out = out.data();
    z.avail_out = unsigned(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    size_t produced = out.size() - z.avail_out;
    r.crc = zf::crc32(r.crc, out.data(), produced);
    if (rc == Z_BUF_ERROR && z.avail_in == 0)
      rc = Z_OK;
  }
  r.ok = rc == Z_STREAM_END;
  r.compressedSize = z.total_in;
  r.uncompressedSize = z.total_out;
  if (!r.ok)
    r.why = "its compressed data is damaged or cut off";
  inflateEnd(&z);
  return r;
}

Checked crcOfStored(const zf::Source& src, uint64_t pos, uint64_t n, uint64_t& budget) {
  Checked r;
  if (n > budget) {
    budget = 0;
    r.why = "the search ran out of its budget";
    return r;
  }
  budget -= n;
  std::vector<uint8_t> buf(size_t(std::min<uint64_t>(n, kWindow)));
  uint64_t left = n;
  while (left > 0) {
    size_t k = size_t(std::min<uint64_t>(left, buf.size()));
    if (!src.readAt(pos, buf.data(), k)) {
      r.why = "its data is cut off";
      return r;
    }
    r.crc = zf::crc32(r.crc, buf.data(), k);
    pos += k;
    left -= k;
  }
  r.ok = true;
  r.compressedSize = r.uncompressedSize = n;
  return r;
}

} // namespace

int repairExisting(const std::string& path, bool thorough, ExistingArchive& out,
                   std::string& detail, const RepairReport& report) {
  if (!out.file.open(path)) {
    detail = "could not open " + path + " (" + std::strerror(errno) + ")";
    return ZE_OPEN;
  }
  const zf::Source& src = out.file;
  uint64_t size = src.size();
  // The old comment survives when the end record can still be read.
  {
    zf::Directory dir;
    if (zf::readDirectory(src, dir) == zf::Error::Ok)
      out.comment = dir.comment;
  }
  SignatureScanner scan(src);
  uint64_t pos = scan.next(0);
  out.preamble = pos == UINT64_MAX ? 0 : pos;
  uint64_t budget = 8 * size + (64u << 20);
  while (pos != UINT64_MAX) {
    if (budget == 0) {
      detail = path + ": too many damaged entries to search through";
      return ZE_FORM;
    }
    uint8_t fixed[zf::kLocalHeaderLen];
    if (!src.readAt(pos, fixed, sizeof fixed))
      break;
    zf::Cursor c(fixed, sizeof fixed);
    c.u32();
    zf::CentralEntry ce;
    ce.versionNeeded = c.u16();
    ce.versionMadeBy = ce.versionNeeded;
    ce.flags = c.u16();
    ce.method = c.u16();
    ce.dosTime = c.u16();
    ce.dosDate = c.u16();
    ce.crc32 = c.u32();
    ce.compressedSize = c.u32();
    ce.uncompressedSize = c.u32();
    uint16_t nameLen = c.u16(), extraLen = c.u16();
    uint64_t dataPos = pos + zf::kLocalHeaderLen + nameLen + extraLen;
    // Every header looked at costs what is read of it, also one whose data never is: a file
    // of nothing but headers still meets the budget.
    budget -= std::min<uint64_t>(budget, dataPos - pos);
    std::string name(nameLen, '\0'), extra(extraLen, '\0');
    if (dataPos > size || !src.readAt(pos + zf::kLocalHeaderLen, name.data(), nameLen) ||
        !src.readAt(pos + zf::kLocalHeaderLen + nameLen, extra.data(), extraLen)) {
      pos = scan.next(pos + 1);
      continue;
    }
    if (auto z64 = zf::findExtra(extra, zf::kExtraZip64)) {
      zf::Cursor zc(z64->data(), z64->size());
      if (ce.uncompressedSize == zf::k32Max)
        ce.uncompressedSize = zc.u64();
      if (ce.compressedSize == zf::k32Max)
        ce.compressedSize = zc.u64();
    }
    ce.rawName = name;
    ce.name = (ce.flags & zf::kFlagUtf8) || zf::isAscii(name) ? name : zf::cp437ToUtf8(name);
    bool descriptor = (ce.flags & zf::kFlagDataDescriptor) != 0;
    bool zip64 = zf::findExtra(extra, zf::kExtraZip64).has_value();
    Checked chk;
    if (ce.encrypted() || (ce.method != zf::kMethodStored && ce.method != zf::kMethodDeflated)) {
      if (descriptor) {
        chk.why = "its size is not recorded and its data cannot be checked";
      } else if (ce.compressedSize > size - dataPos) {
        chk.why = "its data is cut off";
      } else {
        chk.ok = true; // sizes recorded and present; the data itself cannot be checked here
        chk.compressedSize = ce.compressedSize;
        chk.uncompressedSize = ce.uncompressedSize;
        chk.crc = ce.crc32;
      }
    } else if (ce.method == zf::kMethodDeflated) {
      chk = inflateFrom(src, dataPos, budget);
    } else if (descriptor) {
      chk.why = "a stored entry without recorded size cannot be delimited";
    } else if (ce.compressedSize > size - dataPos) {
      chk.why = "its data is cut off";
    } else {
      chk = crcOfStored(src, dataPos, ce.compressedSize, budget);
    }
    uint64_t end = dataPos + chk.compressedSize;
    if (chk.ok && descriptor) {
      uint8_t d[24] = {};
      size_t n = size_t(std::min<uint64_t>(24, size > end ? size - end : 0));
      uint64_t dl = 0;
      if (n >= zf::kDataDescriptorLen && src.readAt(end, d, n)) {
        zf::Cursor dc(d, n);
        uint32_t first = dc.u32();
        bool sig = first == zf::kDataDescriptorSignature;
        zf::Cursor vc(d + (sig ? 4 : 0), n - (sig ? 4 : 0));
        uint32_t crc = vc.u32();
        if (crc == chk.crc) {
          dl = (sig ? 4 : 0) + (zip64 ? zf::kDataDescriptorLen64 : zf::kDataDescriptorLen);
          if (dl > n)
            dl = 0;
        }
      }
      if (dl == 0) {
        chk.ok = false;
        chk.why = "its data descriptor is missing or does not match";
      } else {
        ce.crc32 = chk.crc;
        ce.compressedSize = chk.compressedSize;
        ce.uncompressedSize = chk.uncompressedSize;
        end += dl;
      }
    } else if (chk.ok && !ce.encrypted() && ce.method <= zf::kMethodDeflated) {
      if (chk.crc != ce.crc32 || chk.compressedSize != ce.compressedSize ||
          chk.uncompressedSize != ce.uncompressedSize) {
        chk.ok = false;
        chk.why = "its data does not match its CRC or sizes";
      }
    }
    report(ce.name, chk.ok, chk.why);
    // Each step moves forward: sizes were checked against what is left of the file, so a
    // kept record ends after its own header and the search goes on from there.
    if (chk.ok) {
      ce.extra = extra;
      // Directories made here by the usual writers carry a trailing "/".
      ce.externalAttr = (!name.empty() && name.back() == '/') ? zf::kDosAttrDirectory : 0;
      OldEntry e;
      e.central = std::move(ce);
      e.start = pos;
      e.end = end;
      out.entries.push_back(std::move(e));
      pos = scan.next(end);
    } else if (!thorough && !descriptor && ce.compressedSize <= size - dataPos &&
               ce.compressedSize > 0) {
      pos = scan.next(dataPos + ce.compressedSize);
    } else {
      pos = scan.next(pos + 1);
    }
  }
  // Nothing kept: writing an empty archive over the file would only destroy what another tool
  // might still recover from it.
  if (out.entries.empty()) {
    detail = path + ": no entry in it could be recovered; it was left as it was";
    return ZE_FORM;
  }
  return ZE_OK;
}

} // namespace kx::zip
