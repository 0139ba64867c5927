// A fresh folder in the temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {

class ScratchFolder {
 public:
  // The folder can be entered by every user, so that a test may run as an unprivileged one.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  // `mode` holds POSIX permission bits; Windows keeps only whether the owner may write.
  void Write(const std::string& name, const std::vector<std::byte>& bytes,
             unsigned mode = 0644) const;
  std::vector<std::byte> Read(const std::string& name) const;
  bool Contains(const std::string& name) const;
  // Every entry: its name and, for a regular file, its bytes; a directory, a link and anything
  // else map to a marker.
  std::map<std::string, std::vector<std::byte>> Snapshot() const;

 private:
  std::string path_;
};

std::vector<std::byte> RandomBytes(std::size_t count, unsigned seed);

}  // namespace quorvane::testing
