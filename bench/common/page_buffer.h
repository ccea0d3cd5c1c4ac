#pragma once
// Copy buffers that start on a page of their own. Two heap vectors of 64 KiB
// usually lie 16 bytes apart modulo 4096, and a copy between them runs many
// times slower (every load aliases a store a page before it), which is no
// floor to measure against: copy baselines and the buffers the measured code
// copies from or into are page-aligned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace bench {

class PageBuffer {
 public:
  static constexpr size_t kPage = 4096;
  explicit PageBuffer(size_t size, uint8_t fill = 0)
      : size_(size), data_(static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded(size)))) {
    if (data_ == nullptr) std::abort();
    std::memset(data_, fill, rounded(size));
  }
  ~PageBuffer() { std::free(data_); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  static size_t rounded(size_t size) { return size == 0 ? kPage : (size + kPage - 1) / kPage * kPage; }
  size_t size_;
  uint8_t* data_;
};

}  // namespace bench
