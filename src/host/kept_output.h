// What is written to standard output while the folder is half done, kept in memory, so that no
// stuck reader can stop the process in between. The Linux and Windows hosts keep it and each
// writes it out its own way; on DOS no reader can hold a write up, and output goes out as it
// comes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace quorvane {

class KeptOutput {
 public:
  // Starts keeping, with nothing kept.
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

  // Stops keeping and hands over what was kept, for the caller to write; valid until Start.
  std::span<const std::byte> Stop() {
    keeping_ = false;
    return {kept_.data(), length_};
  }

 private:
  // The counts before the area, on the page of its first bytes: a run writes only the start.
  std::size_t length_ = 0;
  bool keeping_ = false;
  std::array<std::byte, 16 * 1024> kept_{};
};

}  // namespace quorvane
