// Deflate64 ("enhanced deflate", method 9): deflate with a 64 KiB window, length code 285
// carrying 16 extra bits (matches up to 65,538 bytes) and distance codes 30 and 31. No
// packaged library reads it, so the engine has its own streaming inflater. It pulls input in
// chunks and pushes output in pieces of at most about 1 MiB; its memory is fixed (about
// 1.2 MiB per thread, reused) whatever the entry's size.
#pragma once

#include "platform/engines/qelunzip/Decoder.h"

#include <cstddef>
#include <cstdint>

namespace kx::unzip {

class Inflate64Io {
public:
  virtual ~Inflate64Io() = default;
  // The next chunk of compressed bytes, n = 0 at the end; false on a read error. The chunk
  // stays valid until the next call.
  virtual bool next(const uint8_t*& p, size_t& n) = 0;
  // Takes the next n decoded bytes; false stops decoding (the caller knows why).
  virtual bool put(const uint8_t* p, size_t n) = 0;
};

// Ok when the final block ended or put() asked to stop; BadData for a damaged stream,
// TooShort when the input ends inside it, ReadError when next() failed.
DecodeStatus inflate64(Inflate64Io& io);

} // namespace kx::unzip
