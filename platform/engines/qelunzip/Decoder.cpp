#include "platform/engines/qelunzip/Decoder.h"

#include "platform/engines/qelunzip/AesReader.h"
#include "platform/engines/qelunzip/Deflate64.h"

#include "platform/engines/zipformat/Crc.h"
#include "platform/engines/zipformat/Records.h"

#include <bzlib.h>
#ifdef KX_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kx::unzip {

using namespace kx::zipformat;

namespace {

constexpr size_t kChunk = 256u << 10;
// A deflate block cannot expand data by more than about 1032:1; anything claiming more is
// a lie, so it streams (and is capped) rather than getting a buffer of the claimed size.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Per-thread scratch buffers: one decode runs at a time on a thread, and reusing them spares
// tiny entries a fresh allocation (and its page faults) each. Oversized ones are given back.
struct Scratch {
  std::vector<uint8_t> in, out, whole;
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}
std::vector<uint8_t>& atLeast(std::vector<uint8_t>& v, size_t n) {
  if (v.size() < n)
    v.resize(n);
  return v;
}
void trim(std::vector<uint8_t>& v) {
  if (v.capacity() > (8u << 20))
    std::vector<uint8_t>().swap(v);
}

// Compressed bytes in chunks, decrypted when the entry is encrypted.
class Input {
public:
  explicit Input(DecodeInput& in)
      : in_(in),
        buf_(atLeast(scratch().in,
                     static_cast<size_t>(std::min<uint64_t>(in.compressedSize + 1, kChunk)))) {}
  // Next chunk; n = 0 at the end. False on a read error.
  bool next(const uint8_t*& p, size_t& n) {
    uint64_t left = in_.compressedSize - pos_;
    n = static_cast<size_t>(std::min<uint64_t>(left, std::min(buf_.size(), kChunk)));
    p = buf_.data();
    if (n == 0)
      return true;
    if (!in_.crypto) {
      if (const uint8_t* v = in_.source->view(in_.dataOffset + pos_, n)) {
        p = v;
        pos_ += n;
        return true;
      }
    }
    if (!in_.source->readAt(in_.dataOffset + pos_, buf_.data(), n))
      return false;
    if (in_.crypto)
      in_.crypto->decrypt(buf_.data(), n);
    pos_ += n;
    return true;
  }
  bool atEnd() const { return pos_ == in_.compressedSize; }

private:
  DecodeInput& in_;
  std::vector<uint8_t>& buf_;
  uint64_t pos_ = 0;
};

// Output side: CRC, count, and the cap at the declared size.
class Output {
public:
  Output(Sink& sink, uint64_t limit) : sink_(sink), limit_(limit) {}
  // False when decoding must stop (cap reached with more data, or the sink failed).
  bool put(const uint8_t* p, size_t n) {
    if (n > limit_ - produced_) {
      n = static_cast<size_t>(limit_ - produced_);
      tooLong_ = true;
    }
    if (n) {
      crc_ = crc32(crc_, p, n);
      produced_ += n;
      if (!sink_.write(p, n)) {
        writeFailed_ = true;
        return false;
      }
    }
    return !tooLong_;
  }
  // The stream holds more than the declared size, found without passing any of it on.
  void overrun() { tooLong_ = true; }
  DecodeResult finish(DecodeStatus streamStatus, uint64_t declared, uint32_t expectedCrc) const {
    DecodeResult r;
    r.produced = produced_;
    r.crc32 = crc_;
    if (writeFailed_)
      r.status = DecodeStatus::WriteError;
    else if (tooLong_)
      r.status = DecodeStatus::TooLong;
    else if (streamStatus != DecodeStatus::Ok)
      r.status = streamStatus;
    else if (produced_ < declared)
      r.status = DecodeStatus::TooShort;
    else if (crc_ != expectedCrc)
      r.status = DecodeStatus::BadCrc;
    return r;
  }

private:
  Sink& sink_;
  uint64_t limit_;
  uint64_t produced_ = 0;
  uint32_t crc_ = 0;
  bool tooLong_ = false;
  bool writeFailed_ = false;
};

DecodeStatus stored(Input& input, Output& out) {
  for (;;) {
    const uint8_t* p;
    size_t n;
    if (!input.next(p, n))
      return DecodeStatus::ReadError;
    if (n == 0)
      return DecodeStatus::Ok;
    if (!out.put(p, n))
      return DecodeStatus::Ok; // finish() reports why
  }
}

// Gives a codec the next piece of input once it has used up the last one; false when the
// source fails. At the end of the input `ended` is set and the codec is still called: it may
// hold output for input it has already taken (ISA-L keeps the last input bytes, zlib a match
// cut off by a full output buffer). Only a call with no new input that gives no output means
// the stream stopped short.
template <class Byte, class Count>
bool refill(Input& input, Byte*& next, Count& avail, bool& ended) {
  if (avail != 0 || ended)
    return true;
  const uint8_t* p;
  size_t n;
  if (!input.next(p, n))
    return false;
  ended = n == 0;
  next = reinterpret_cast<Byte*>(const_cast<uint8_t*>(p));
  avail = static_cast<Count>(n);
  return true;
}

DecodeStatus inflateStream(Input& input, Output& out) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
    return DecodeStatus::NoMemory;
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
  std::vector<uint8_t>& obuf = atLeast(scratch().out, kChunk);
  bool ended = false;
  for (;;) {
    if (!refill(input, zs.next_in, zs.avail_in, ended))
      return DecodeStatus::ReadError;
    zs.next_out = obuf.data();
    zs.avail_out = static_cast<uInt>(obuf.size());
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = obuf.size() - zs.avail_out;
    if (got && !out.put(obuf.data(), got))
      return DecodeStatus::Ok;
    if (rc == Z_STREAM_END)
      return DecodeStatus::Ok;
    if (rc == Z_MEM_ERROR)
      return DecodeStatus::NoMemory;
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      return DecodeStatus::BadData;
    if (ended && got == 0)
      return DecodeStatus::TooShort;
  }
}

#ifdef KX_HAVE_ISAL
// ISA-L's inflate streams at close to libdeflate's whole-buffer speed, so large entries keep
// a small memory footprint without falling back to zlib's slower loop.
DecodeStatus inflateIsal(Input& input, Output& out) {
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  std::vector<uint8_t>& obuf = atLeast(scratch().out, 1u << 20);
  bool ended = false;
  for (;;) {
    if (!refill(input, state->next_in, state->avail_in, ended))
      return DecodeStatus::ReadError;
    state->next_out = obuf.data();
    state->avail_out = static_cast<uint32_t>(obuf.size());
    int rc = isal_inflate(state.get());
    size_t got = obuf.size() - state->avail_out;
    if (got && !out.put(obuf.data(), got))
      return DecodeStatus::Ok;
    if (rc < 0)
      return DecodeStatus::BadData;
    if (state->block_state == ISAL_BLOCK_FINISH)
      return DecodeStatus::Ok;
    if (ended && got == 0)
      return DecodeStatus::TooShort;
  }
}
#endif

// Large deflate entries stream through ISA-L when it is built in, else through zlib;
// KESTRIX_INFLATE=zlib chooses zlib anyway, so that path stays in use and tested everywhere.
DecodeStatus inflateLarge(Input& input, Output& out) {
#ifdef KX_HAVE_ISAL
  const char* choice = std::getenv("KESTRIX_INFLATE");
  if (!choice || std::strcmp(choice, "zlib") != 0)
    return inflateIsal(input, out);
#endif
  return inflateStream(input, out);
}

struct DeflateFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

DecodeStatus inflateWhole(DecodeInput& in, Output& out) {
  thread_local std::unique_ptr<libdeflate_decompressor, DeflateFree> d(
      libdeflate_alloc_decompressor());
  if (!d)
    return DecodeStatus::NoMemory;
  Scratch& sc = scratch();
  const uint8_t* packed = in.crypto ? nullptr : in.source->view(in.dataOffset, in.compressedSize);
  if (!packed) {
    uint8_t* cbuf = atLeast(sc.in, in.compressedSize + 1).data();
    if (!in.source->readAt(in.dataOffset, cbuf, in.compressedSize))
      return DecodeStatus::ReadError;
    if (in.crypto)
      in.crypto->decrypt(cbuf, in.compressedSize);
    packed = cbuf;
  }
  uint8_t* obuf = atLeast(sc.whole, in.declaredSize + 1).data();
  size_t actual = 0;
  // One byte of room beyond the declared size tells "more data than declared" apart.
  libdeflate_result rc = libdeflate_deflate_decompress(d.get(), packed, in.compressedSize, obuf,
                                                       in.declaredSize + 1, &actual);
  DecodeStatus st = DecodeStatus::Ok;
  // On an overrun libdeflate may stop before filling the buffer (a stored block too long for
  // it is refused whole), so the buffer can still hold an earlier entry's bytes: none of it
  // is passed on.
  if (rc == LIBDEFLATE_INSUFFICIENT_SPACE)
    out.overrun();
  else if (rc != LIBDEFLATE_SUCCESS)
    st = DecodeStatus::BadData;
  else
    out.put(obuf, actual);
  trim(sc.in);
  trim(sc.whole);
  return st;
}

DecodeStatus deflate64Stream(Input& input, Output& out) {
  class Io final : public Inflate64Io {
  public:
    Io(Input& in, Output& out) : in_(in), out_(out) {}
    bool next(const uint8_t*& p, size_t& n) override { return in_.next(p, n); }
    bool put(const uint8_t* p, size_t n) override { return out_.put(p, n); }

  private:
    Input& in_;
    Output& out_;
  } io(input, out);
  return inflate64(io);
}

DecodeStatus bzip2Stream(Input& input, Output& out) {
  bz_stream bs{};
  if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK)
    return DecodeStatus::NoMemory;
  std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&bs, BZ2_bzDecompressEnd);
  std::vector<uint8_t>& obuf = atLeast(scratch().out, kChunk);
  bool ended = false;
  for (;;) {
    if (!refill(input, bs.next_in, bs.avail_in, ended))
      return DecodeStatus::ReadError;
    bs.next_out = reinterpret_cast<char*>(obuf.data());
    bs.avail_out = static_cast<unsigned>(obuf.size());
    int rc = BZ2_bzDecompress(&bs);
    size_t got = obuf.size() - bs.avail_out;
    if (got && !out.put(obuf.data(), got))
      return DecodeStatus::Ok;
    if (rc == BZ_STREAM_END)
      return DecodeStatus::Ok;
    if (rc == BZ_MEM_ERROR)
      return DecodeStatus::NoMemory;
    if (rc != BZ_OK)
      return DecodeStatus::BadData;
    if (ended && got == 0)
      return DecodeStatus::TooShort;
  }
}

DecodeStatus zstdStream(Input& input, Output& out) {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx)
    return DecodeStatus::NoMemory;
  // Refuse frames that want a window beyond 128 MiB: a bounded decoder, whatever the data.
  ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 27);
  std::vector<uint8_t>& obuf = atLeast(scratch().out, kChunk);
  size_t lastRc = 1; // 0 once a frame is decoded and every byte of it given out
  ZSTD_inBuffer ib{nullptr, 0, 0};
  bool ended = false;
  for (;;) {
    if (ib.pos == ib.size && !ended) {
      const uint8_t* p;
      size_t n;
      if (!input.next(p, n))
        return DecodeStatus::ReadError;
      ended = n == 0;
      ib = {p, n, 0};
    }
    if (ended && lastRc == 0)
      return DecodeStatus::Ok;
    ZSTD_outBuffer ob{obuf.data(), obuf.size(), 0};
    lastRc = ZSTD_decompressStream(dctx.get(), &ob, &ib);
    if (ZSTD_isError(lastRc))
      return ZSTD_getErrorCode(lastRc) == ZSTD_error_memory_allocation ? DecodeStatus::NoMemory
                                                                       : DecodeStatus::BadData;
    if (ob.pos && !out.put(obuf.data(), ob.pos))
      return DecodeStatus::Ok;
    if (ended && ob.pos == 0 && lastRc != 0)
      return DecodeStatus::TooShort;
  }
}

DecodeStatus lzmaRun(lzma_stream& ls, Input& input, Output& out) {
  std::vector<uint8_t>& obuf = atLeast(scratch().out, kChunk);
  for (;;) {
    lzma_action action = LZMA_RUN;
    if (ls.avail_in == 0) {
      const uint8_t* p;
      size_t n;
      if (!input.next(p, n))
        return DecodeStatus::ReadError;
      ls.next_in = p;
      ls.avail_in = n;
      if (n == 0)
        action = LZMA_FINISH;
    }
    ls.next_out = obuf.data();
    ls.avail_out = obuf.size();
    lzma_ret rc = lzma_code(&ls, action);
    size_t got = obuf.size() - ls.avail_out;
    if (got && !out.put(obuf.data(), got))
      return DecodeStatus::Ok;
    if (rc == LZMA_STREAM_END)
      return DecodeStatus::Ok;
    if (rc == LZMA_MEM_ERROR || rc == LZMA_MEMLIMIT_ERROR)
      return DecodeStatus::NoMemory;
    if (rc == LZMA_BUF_ERROR && action == LZMA_FINISH)
      return DecodeStatus::TooShort;
    if (rc != LZMA_OK && rc != LZMA_BUF_ERROR)
      return DecodeStatus::BadData;
    if (action == LZMA_FINISH && got == 0)
      return DecodeStatus::TooShort;
  }
}

// ZIP's LZMA: a 4-byte header (SDK version, properties length), the 5 property bytes, then
// a raw LZMA1 stream that may or may not end with an end marker.
DecodeStatus lzmaZip(DecodeInput& in, Input& input, Output& out) {
  const uint8_t* p;
  size_t n;
  if (!input.next(p, n))
    return DecodeStatus::ReadError;
  if (n < 9 || p[2] != 5 || p[3] != 0)
    return DecodeStatus::BadData;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, p + 4, 5) != LZMA_OK)
    return DecodeStatus::BadData;
  std::unique_ptr<void, void (*)(void*)> opts(filters[0].options, free);
  auto* lz = static_cast<lzma_options_lzma*>(filters[0].options);
  // Dictionaries beyond 256 MiB are refused: bounded memory whatever the header says. No
  // match can reach further back than the output is long, so a dictionary larger than the
  // entry (whose output is capped at its declared size) would only waste memory.
  if (lz->dict_size > (256u << 20))
    return DecodeStatus::NoMemory;
  lz->dict_size = static_cast<uint32_t>(
      std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(lz->dict_size, in.declaredSize)));
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  lz->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lz->ext_size_low = static_cast<uint32_t>(in.declaredSize);
  lz->ext_size_high = static_cast<uint32_t>(in.declaredSize >> 32);
  lzma_stream ls = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&ls, filters) != LZMA_OK)
    return DecodeStatus::BadData;
  std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&ls, lzma_end);
  ls.next_in = p + 9;
  ls.avail_in = n - 9;
  if (ls.avail_in == 0 && input.atEnd() && in.declaredSize == 0)
    return DecodeStatus::Ok;
  return lzmaRun(ls, input, out);
}

DecodeStatus xzStream(Input& input, Output& out) {
  lzma_stream ls = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&ls, 256u << 20, LZMA_CONCATENATED) != LZMA_OK)
    return DecodeStatus::NoMemory;
  std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&ls, lzma_end);
  return lzmaRun(ls, input, out);
}

} // namespace

bool methodSupported(uint16_t method) {
  switch (method) {
  case kMethodStored:
  case kMethodDeflated:
  case kMethodDeflate64:
  case kMethodBzip2:
  case kMethodLzma:
  case kMethodZstd:
  case kMethodZstdOld:
  case kMethodXz:
    return true;
  default:
    return false;
  }
}

const char* methodName(uint16_t method, uint16_t flags) {
  switch (method) {
  case kMethodStored:
    return "Stored";
  case kMethodDeflated:
    switch ((flags >> 1) & 3) {
    case 1:
      return "Defl:X";
    case 2:
      return "Defl:F";
    case 3:
      return "Defl:S";
    default:
      return "Defl:N";
    }
  case kMethodDeflate64:
    return "Deflate64";
  case kMethodBzip2:
    return "BZip2";
  case kMethodLzma:
    return "LZMA";
  case kMethodZstd:
  case kMethodZstdOld:
    return "Zstd";
  case kMethodXz:
    return "XZ";
  case kMethodAes:
    return "AES";
  default: {
    thread_local char text[16];
    std::snprintf(text, sizeof text, "Unk:%03u", method);
    return text;
  }
  }
}

uint64_t wholeBufferCost(const DecodeInput& in) {
  if (in.method != kMethodDeflated || in.declaredSize > kWholeBufferLimit ||
      in.compressedSize > kWholeBufferLimit ||
      in.declaredSize > (in.compressedSize + 1) * kMaxDeflateRatio)
    return 0;
  return in.declaredSize + in.compressedSize + 2;
}

DecodeResult decode(DecodeInput in, Sink& sink) {
  if (in.aes)
    return decodeAes(std::move(in), sink);
  Output out(sink, in.declaredSize);
  Input input(in);
  DecodeStatus st;
  switch (in.method) {
  case kMethodStored:
    st = stored(input, out);
    break;
  case kMethodDeflated:
    if (wholeBufferCost(in))
      st = inflateWhole(in, out);
    else
      st = inflateLarge(input, out);
    break;
  case kMethodDeflate64:
    st = deflate64Stream(input, out);
    break;
  case kMethodBzip2:
    st = bzip2Stream(input, out);
    break;
  case kMethodLzma:
    st = lzmaZip(in, input, out);
    break;
  case kMethodZstd:
  case kMethodZstdOld:
    st = zstdStream(input, out);
    break;
  case kMethodXz:
    st = xzStream(input, out);
    break;
  default: {
    DecodeResult r;
    r.status = DecodeStatus::Unsupported;
    return r;
  }
  }
  return out.finish(st, in.declaredSize, in.crc32);
}

std::string describe(const DecodeResult& r, uint32_t expectedCrc) {
  char text[96];
  switch (r.status) {
  case DecodeStatus::Ok:
    return "OK";
  case DecodeStatus::BadCrc:
    std::snprintf(text, sizeof text, "bad CRC %08x (should be %08x)", r.crc32, expectedCrc);
    return text;
  case DecodeStatus::BadData:
    return "compressed data is damaged";
  case DecodeStatus::TooLong:
    return "data is longer than its declared size (stopped there)";
  case DecodeStatus::TooShort:
    return "data ends before its declared size";
  case DecodeStatus::Unsupported:
    return "unsupported compression method";
  case DecodeStatus::ReadError:
    return "the archive could not be read";
  case DecodeStatus::WriteError:
    return "write error (disk full?)";
  case DecodeStatus::NoMemory:
    return "not enough memory";
  case DecodeStatus::Internal:
    return "internal error";
  case DecodeStatus::WrongPassword:
    return "incorrect password";
  case DecodeStatus::BadAuth:
    return "authentication failed: the encrypted data is damaged or was changed";
  }
  return "unknown error";
}

} // namespace kx::unzip
