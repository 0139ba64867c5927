/*
 * Gives a test a folder of its own under the temporary directory, with helpers that write, read
 * and list the files in it by name. The constructor either sets path_ to a folder it has just made
 * or throws, so the other methods can rely on path_ and the destructor can delete everything below
 * it. Snapshot() turns the folder into a map, so a test can compare the states before and after a
 * run with one equality check.
 */
#include "scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace quorvane::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("qv-test." + std::to_string(random()));
    // create_directory returns false for a name already taken, and the loop then draws another, so
    // an existing folder is not adopted.
    if (fs::create_directory(candidate)) path_ = candidate.generic_string();
  }
  if (path_.empty()) throw std::runtime_error("cannot make a scratch folder");
  fs::permissions(path_, fs::perms::all);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // A test may have left folders without write permission behind.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::vector<std::byte>& bytes,
                          unsigned mode) const {
  const std::string path = PathOf(name);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  // Set after the writing, so that a mode such as 0444 does not get in its way and the umask has
  // no say in the result.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

std::vector<std::byte> ScratchFolder::Read(const std::string& name) const {
  // A missing file reads as empty; Contains() tells the two apart.
  std::ifstream in(PathOf(name), std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    bytes[i] = std::byte(static_cast<unsigned char>(chars[i]));
  return bytes;
}

bool ScratchFolder::Contains(const std::string& name) const {
  std::error_code ignored;
  // Looks at the link itself, so a link whose target is gone still counts as present.
  return fs::exists(fs::symlink_status(PathOf(name), ignored));
}

std::map<std::string, std::vector<std::byte>> ScratchFolder::Snapshot() const {
  const auto marker = [](std::string_view text) {
    std::vector<std::byte> bytes;
    for (const char c : text) bytes.push_back(std::byte(static_cast<unsigned char>(c)));
    return bytes;
  };
  std::map<std::string, std::vector<std::byte>> snapshot;
  // Lists the top level alone: a change inside a subfolder does not show in the snapshot.
  for (const auto& entry : fs::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      snapshot[name] = marker("<link " + fs::read_symlink(entry.path()).string() + ">");
    } else if (fs::is_directory(status)) {
      snapshot[name] = marker("<dir>");
    } else if (fs::is_regular_file(status)) {
      snapshot[name] = Read(name);
    } else {
      snapshot[name] = marker("<other>");  // a FIFO would block a read
    }
  }
  return snapshot;
}

std::vector<std::byte> RandomBytes(std::size_t count, unsigned seed) {
  // The C++ standard fixes this generator's sequence, so a seed gives the same bytes on every
  // platform.
  std::mt19937 random(seed);
  std::vector<std::byte> bytes(count);
  for (std::byte& b : bytes) b = std::byte(random() & 0xFF);
  return bytes;
}

}  // namespace quorvane::testing
