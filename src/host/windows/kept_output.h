// What is written to standard output while the folder is half done, kept in memory, so that no
// stuck reader can stop the process in between.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace quorvane {

class KeptOutput {
 public:
  void Start() {
    keeping_ = true;
    length_ = 0;
  }

  // Takes `bytes` while keeping; false when not keeping or they do not fit, and then they are
  // the caller's to write.
  bool Keep(std::span<const std::byte> bytes) {
    if (!keeping_ || bytes.size() > kept_.size() - length_) return false;
    std::copy(bytes.begin(), bytes.end(), kept_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += bytes.size();
    return true;
  }

  // Stops keeping and hands what was kept to `write` (which returns whether it wrote it all)
  // one line at a time, until every line is out, a write falls short or `stop()` turns true.
  template <typename Write, typename Stop>
  void Flush(Write write, Stop stop) {
    keeping_ = false;
    const std::span<const std::byte> kept(kept_.data(), length_);
    for (std::size_t start = 0; start < kept.size() && !stop();) {
      const auto end =
          std::find(kept.begin() + static_cast<std::ptrdiff_t>(start), kept.end(), std::byte{'\n'});
      const std::size_t length =
          static_cast<std::size_t>(end - kept.begin()) - start + (end == kept.end() ? 0 : 1);
      if (!write(kept.subspan(start, length))) break;
      start += length;
    }
    length_ = 0;
  }

 private:
  std::array<std::byte, 16 * 1024> kept_{};
  std::size_t length_ = 0;
  bool keeping_ = false;
};

}  // namespace quorvane
