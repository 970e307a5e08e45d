#pragma once
// Item-ID lists: how the shell namespace names a place. A list is a sequence of items, each a
// 16-bit little-endian size (counting the size field itself) followed by that many bytes less
// two of payload, closed by a two-byte zero terminator. The empty list (the terminator alone)
// names the desktop; every other list is read from the desktop down, one item per level.
//
// A list owns its bytes: copying copies them, destruction frees them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx::ns {

class ItemIdList {
public:
  // The empty list: the desktop.
  ItemIdList();
  // A list of one item with this payload. Throws std::length_error past 65,533 bytes.
  static ItemIdList single(std::string_view payload);
  // The list held in `bytes`; nothing when they are not a well-formed list.
  static bool fromBytes(std::span<const std::uint8_t> bytes, ItemIdList& out);

  // Bytes in all, the terminator included.
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool isEmpty() const { return bytes_.size() == 2; }
  int itemCount() const;
  // The payload of item `index` (0 = nearest the desktop).
  std::string_view payload(int index) const;
  // The payload of the last item; empty for the desktop.
  std::string_view lastPayload() const;

  // The parent list, then the relative list (the parent without its terminator).
  static ItemIdList join(const ItemIdList& parent, const ItemIdList& relative);
  // Drops the last item; false (and no change) when the list is already empty.
  bool stripLast();
  // The last item alone, as a relative list.
  ItemIdList last() const;

  friend bool operator==(const ItemIdList&, const ItemIdList&) = default;

private:
  std::vector<std::uint8_t> bytes_;
};

} // namespace kx::ns
