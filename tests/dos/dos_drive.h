// The C: drive of a DOSBox start as the tests fill and read it: a scratch folder with a folder
// of its own for each case, and the file helpers the DOSBox tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dosbox_session.h"
#include "scratch_folder.h"

namespace quorvane::testing {

inline void WriteBytes(const std::string& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::byte> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
  return {bytes, bytes + text.size()};
}

#define SKIP_WITHOUT_DOSBOX()                                                            \
  do {                                                                                   \
    if (const std::string why = WhyDosBoxCannotRun(); !why.empty()) GTEST_SKIP() << why; \
  } while (false)

// The C: drive of one DOSBox start, with a folder of its own for each case.
class DosDrive {
 public:
  DosDrive() { std::filesystem::create_directory(Root()); }
  std::string Root() const { return scratch_.PathOf("c"); }
  std::string Folder(const std::string& name) const {
    std::filesystem::create_directories(Root() + "/" + name);
    return Root() + "/" + name;
  }
  void Write(const std::string& folder, const std::string& name,
             const std::vector<std::byte>& bytes) const {
    WriteBytes(Folder(folder) + "/" + name, bytes);
  }
  std::vector<std::byte> Read(const std::string& folder, const std::string& name) const {
    return ReadBytes(Root() + "/" + folder + "/" + name);
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "/" + folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  const ScratchFolder& Scratch() const { return scratch_; }

 private:
  ScratchFolder scratch_;
};

}  // namespace quorvane::testing
