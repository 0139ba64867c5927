// A small file system image mounted on a test's folder, the way users mount sticks and cards:
// FAT through FUSE or the kernel, exFAT through FUSE. Unmounted again at the end of the test,
// also when the test fails.
#pragma once

#include <ostream>
#include <string>

#include "scratch_folder.h"

namespace quorvane::testing {

enum class ImageKind { kFatThroughFuse, kFatInKernel, kExfatThroughFuse };

const char* NameOf(ImageKind kind);
void PrintTo(ImageKind kind, std::ostream* out);

class MountedImage {
 public:
  // Makes an empty image and mounts it on `mount_point`, writable by every user. Where that
  // cannot be done here (not root, no FUSE, no driver, a tool missing), Mounted() is false and
  // WhyNotMounted() says why.
  MountedImage(ImageKind kind, const std::string& mount_point);
  ~MountedImage();
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  bool Mounted() const { return why_not_mounted_.empty(); }
  const std::string& WhyNotMounted() const { return why_not_mounted_; }

 private:
  std::string Mount();

  const ImageKind kind_;
  ScratchFolder image_folder_;
  std::string mount_point_;
  std::string loop_device_;  // the block device that exfat-fuse needs
  std::string why_not_mounted_;
};

}  // namespace quorvane::testing
