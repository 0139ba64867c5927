// What is written to standard output while the folder is half done, kept in memory, so that no
// stuck reader can stop the process in between.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace quorvane {

class HeldOutput {
 public:
  void Start() {
    keeping_ = true;
    length_ = 0;
  }
  // Takes `bytes` while keeping; false when not keeping or they do not fit, and then they are
  // the caller's to write.
  bool Keep(std::span<const std::byte> bytes);
  // Writes what was kept to `descriptor` and stops keeping, each piece once `writable()`
  // (which answers as HeldRequests::AwaitWritable) says the reader has room for it; stops at
  // the first piece it says no to. Returns the errno of a write or wait that failed, 0 when
  // none did.
  template <typename Writable>
  int Flush(int descriptor, Writable writable);

 private:
  int WriteSome(int descriptor, std::size_t& done);

  std::array<std::byte, 16 * 1024> kept_{};
  std::size_t length_ = 0;
  bool keeping_ = false;
};

template <typename Writable>
int HeldOutput::Flush(int descriptor, Writable writable) {
  keeping_ = false;
  std::size_t done = 0;
  int error = 0;
  while (error == 0 && done < length_) {
    const int wait = writable();
    // A request that came ends the process once released; what it cut short is no failure.
    if (wait < 0) break;
    error = wait != 0 ? wait : WriteSome(descriptor, done);
  }
  length_ = 0;
  return error;
}

}  // namespace quorvane
