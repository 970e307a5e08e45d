// Random-access byte sources the readers work on: an open file (pread, safe to share between
// threads) or a buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kx::zipformat {

class Source {
public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at offset into dst; false when they are not all there.
  virtual bool readAt(uint64_t offset, void* dst, size_t n) const = 0;
  // The n bytes at offset in place, when the source holds them in memory; else nullptr.
  virtual const uint8_t* view(uint64_t offset, size_t n) const {
    (void)offset;
    (void)n;
    return nullptr;
  }
};

class MemorySource final : public Source {
public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t size() const override { return size_; }
  bool readAt(uint64_t offset, void* dst, size_t n) const override;
  const uint8_t* view(uint64_t offset, size_t n) const override {
    return (offset > size_ || n > size_ - offset) ? nullptr : data_ + offset;
  }

private:
  const uint8_t* data_;
  size_t size_;
};

class FileSource final : public Source {
public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens path read-only; false (with errno set) when it cannot be opened or is not a file.
  bool open(const std::string& path);
  int fd() const { return fd_; }
  uint64_t size() const override { return size_; }
  bool readAt(uint64_t offset, void* dst, size_t n) const override;

private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

} // namespace kx::zipformat
