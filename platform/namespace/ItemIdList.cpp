/*
 * Builds, validates and walks item-ID lists held in a single byte vector. Every reader starts at
 * offset 0 and steps forward by each item's size until it reads a zero size field. They therefore
 * rely on bytes_ always holding a well-formed list: the constructor, single(), join() and
 * fromBytes() keep that true, and fromBytes() only assigns the result after validating the whole
 * input.
 */
#include "platform/namespace/ItemIdList.h"

#include <stdexcept>

namespace kx::ns {
namespace {

constexpr std::size_t kSizeField = 2;

std::size_t itemSize(const std::vector<std::uint8_t>& b, std::size_t pos) {
  // Little-endian order: the bytes 0x06 0x00 give 6.
  return std::size_t(b[pos]) | (std::size_t(b[pos + 1]) << 8);
}

} // namespace

ItemIdList::ItemIdList() : bytes_{0, 0} {}

ItemIdList ItemIdList::single(std::string_view payload) {
  // cb includes the size field itself: a 4-byte payload gives cb 6, and the list holds 8 bytes
  // once the terminator is added.
  const std::size_t cb = payload.size() + kSizeField;
  if (cb > 0xFFFF)
    throw std::length_error("item-ID payload too long");
  ItemIdList list;
  list.bytes_.clear();
  list.bytes_.reserve(cb + kSizeField);
  list.bytes_.push_back(std::uint8_t(cb & 0xFF));
  list.bytes_.push_back(std::uint8_t(cb >> 8));
  list.bytes_.insert(list.bytes_.end(), payload.begin(), payload.end());
  list.bytes_.push_back(0);
  list.bytes_.push_back(0);
  return list;
}

bool ItemIdList::fromBytes(std::span<const std::uint8_t> bytes, ItemIdList& out) {
  std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
  std::size_t pos = 0;
  for (;;) {
    // pos never passes b.size(), because each step is at most b.size() - pos, so this unsigned
    // subtraction cannot wrap.
    if (b.size() - pos < kSizeField)
      return false;
    const std::size_t cb = itemSize(b, pos);
    if (cb == 0)
      break;
    // An item shorter than its size field would never advance.
    if (cb < kSizeField || cb > b.size() - pos)
      return false;
    pos += cb;
  }
  // The terminator must be the final two bytes; any bytes after it reject the list.
  if (pos + kSizeField != b.size())
    return false;
  out.bytes_ = std::move(b);
  return true;
}

int ItemIdList::itemCount() const {
  int n = 0;
  for (std::size_t pos = 0; itemSize(bytes_, pos) != 0; pos += itemSize(bytes_, pos))
    ++n;
  return n;
}

std::string_view ItemIdList::payload(int index) const {
  std::size_t pos = 0;
  for (int i = 0; itemSize(bytes_, pos) != 0; ++i, pos += itemSize(bytes_, pos))
    if (i == index)
      return {reinterpret_cast<const char*>(bytes_.data()) + pos + kSizeField,
              itemSize(bytes_, pos) - kSizeField};
  return {};
}

std::string_view ItemIdList::lastPayload() const {
  const int n = itemCount();
  return n == 0 ? std::string_view{} : payload(n - 1);
}

ItemIdList ItemIdList::join(const ItemIdList& parent, const ItemIdList& relative) {
  ItemIdList out;
  // The parent's terminator is dropped and the relative list brings its own. Two 8-byte
  // single-item lists join into 14 bytes.
  out.bytes_.assign(parent.bytes_.begin(), parent.bytes_.end() - kSizeField);
  out.bytes_.insert(out.bytes_.end(), relative.bytes_.begin(), relative.bytes_.end());
  return out;
}

bool ItemIdList::stripLast() {
  if (isEmpty())
    return false;
  std::size_t pos = 0, lastStart = 0;
  for (; itemSize(bytes_, pos) != 0; pos += itemSize(bytes_, pos))
    lastStart = pos;
  // The last item's size field becomes the terminator.
  bytes_.resize(lastStart + kSizeField);
  bytes_[lastStart] = 0;
  bytes_[lastStart + 1] = 0;
  return true;
}

ItemIdList ItemIdList::last() const {
  // The payload is copied into a new one-item list, so the result does not share this list's
  // bytes.
  return isEmpty() ? ItemIdList() : single(lastPayload());
}

} // namespace kx::ns
