// Deflating one entry in independent pieces. A big file is cut into fixed-size chunks that
// workers compress separately with libdeflate; every chunk but the last is then turned into
// the middle of a deflate stream: its final-block bit is cleared and an empty stored block
// brings it to a byte boundary, so the chunks simply follow each other in the archive. Chunk
// boundaries depend only on the file size, never on the thread count, so the archive bytes
// are the same whatever number of workers made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx::zip {

// Deflates data at level 1..9 into a complete stream (final block included). Uses the
// calling thread's own compressor.
std::vector<uint8_t> deflateWhole(const uint8_t* data, size_t n, int level);

// Deflates data as a middle chunk of a longer stream: no final block, ends byte-aligned.
std::vector<uint8_t> deflateMiddle(const uint8_t* data, size_t n, int level);

// Where a complete deflate stream's final block starts and where its end-of-block code ends,
// in bits from the start. False when the stream is not valid deflate.
struct FinalBlock {
  uint64_t headerBit = 0;
  uint64_t endBit = 0;
};
bool locateFinalBlock(const uint8_t* stream, size_t n, FinalBlock& out);

} // namespace kx::zip
