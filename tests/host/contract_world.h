// What the host contract's cases need of a world: a host, a folder it works in, and a way to
// put entries there and see them afterwards, apart from the host under test.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace quorvane::testing {

class ContractWorld {
 public:
  virtual ~ContractWorld() = default;

  virtual Host& TheHost() = 0;
  // The name to hand the host for `entry` of the world's folder.
  virtual std::string NameOf(const std::string& entry) const = 0;
  virtual void AddFile(const std::string& entry, const std::vector<std::byte>& bytes) = 0;
  virtual void AddFolder(const std::string& entry) = 0;
  // Every entry of the folder by name: a file's bytes, a folder's marker.
  virtual std::map<std::string, std::vector<std::byte>> Entries() const = 0;
  // Leaves only about `bytes` of room for the files of the folder, which is empty then. Returns
  // why that cannot be done here, or nothing when it was done.
  virtual std::string LimitSpace(std::size_t bytes) = 0;
  // Makes the folder the host's current one, for the calls that work there (the folder lock).
  virtual void EnterTheFolder() = 0;
  // Has another holder than the host take the folder's lock and let go of it after `hold`.
  // Returns why that cannot be done here, or nothing when it was done.
  virtual std::string HoldTheFolderElsewhere(std::chrono::milliseconds hold) = 0;
  // Keeps `entry` open, as another program would, until LetGoOfTheFile.
  virtual void HoldTheFileElsewhere(const std::string& entry) = 0;
  virtual void LetGoOfTheFile() = 0;
  // Removes `entry` as another program would, also while the host has it open. Returns why
  // its name stays, or nothing when it is gone.
  virtual std::string RemoveElsewhere(const std::string& entry) = 0;
  // Makes the folder, empty then, one this process may not change. Returns why that cannot be
  // done here, or nothing when it was done.
  virtual std::string MakeTheFolderUnchangeable() = 0;
};

enum class WorldKind { kSystemHost, kFakeHost };

std::unique_ptr<ContractWorld> MakeWorld(WorldKind kind);

}  // namespace quorvane::testing
