// A set of 64-bit hashes in one flat table (open addressing, linear probing): a look-up costs
// one cache miss and no allocation, where a node-based set costs both, once per entry of a
// run that writes 100,000 files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx::unzip {

class SeenHashes {
public:
  void reserve(size_t count) {
    size_t want = 64;
    while (want < count * 2)
      want *= 2;
    if (want > slots_.size())
      rehash(want);
  }
  // True when h was not in the set before.
  bool insert(uint64_t h) {
    if (h == 0)
      h = 1; // 0 marks an empty slot
    if ((used_ + 1) * 2 > slots_.size())
      rehash(std::max<size_t>(64, slots_.size() * 2));
    size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      if (slots_[i] == h)
        return false;
      if (slots_[i] == 0) {
        slots_[i] = h;
        ++used_;
        return true;
      }
    }
  }

private:
  void rehash(size_t size) {
    std::vector<uint64_t> old(size, 0);
    old.swap(slots_);
    used_ = 0;
    for (uint64_t h : old)
      if (h != 0)
        insert(h);
  }
  std::vector<uint64_t> slots_;
  size_t used_ = 0;
};

} // namespace kx::unzip
