/*
 * Makes an 8 MiB file system image in a scratch folder and mounts it by running the system's own
 * tools one after the other. The constructor keeps Mount()'s answer in why_not_mounted_, where an
 * empty string means success, so a host that cannot mount leaves a reason for the test to read.
 * The destructor undoes what was reached: the mount first, then the loop device, and the image
 * file last, when the image_folder_ member is destroyed.
 */
#include "mounted_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "run_utility.h"

namespace quorvane::testing {
namespace {

// The command's standard output and error, empty when it succeeded.
std::string FailureOf(const std::vector<std::string>& command) {
  // The shell merges the error stream into the output, because RunCommand captures standard output
  // alone. The last "sh" becomes $0, so "$@" is exactly the command's words and they need no
  // quoting.
  std::vector<std::string> with_errors = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
  with_errors.insert(with_errors.end(), command.begin(), command.end());
  const RunResult result = RunCommand(with_errors);
  if (result.exit_status == 0) return "";
  return command.front() + " failed: " + (result.output.empty() ? "no message" : result.output);
}

bool ThroughFuse(ImageKind kind) { return kind != ImageKind::kFatInKernel; }

bool FuseWorks() {
  // Opening the device shows that this process may use it; in a container the node can exist and
  // still refuse.
  const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device < 0) return false;
  ::close(device);
  return true;
}

}  // namespace

const char* NameOf(ImageKind kind) {
  switch (kind) {
    case ImageKind::kFatThroughFuse:
      return "FatThroughFuse";
    case ImageKind::kFatInKernel:
      return "FatInKernel";
    case ImageKind::kExfatThroughFuse:
      return "ExfatThroughFuse";
  }
  return "";
}

void PrintTo(ImageKind kind, std::ostream* out) { *out << NameOf(kind); }

MountedImage::MountedImage(ImageKind kind, const std::string& mount_point)
    : kind_(kind), mount_point_(mount_point) {
  why_not_mounted_ = Mount();
}

std::string MountedImage::Mount() {
  if (::geteuid() != 0) return "mounting an image needs root";
  if (ThroughFuse(kind_) && !FuseWorks()) return "FUSE is unavailable here (/dev/fuse)";
  const bool exfat = kind_ == ImageKind::kExfatThroughFuse;
  const std::string maker = exfat ? "mkfs.exfat" : "mkfs.vfat";
  const std::string mounter = exfat                                 ? "mount.exfat-fuse"
                              : kind_ == ImageKind::kFatThroughFuse ? "fusefat"
                                                                    : "mount";
  for (const std::string& tool : {maker, mounter}) {
    if (!HaveProgram(tool)) return tool + " is not installed";
  }
  const std::string image = image_folder_.PathOf("image");
  if (std::string failure = FailureOf({"truncate", "-s", "8M", image}); !failure.empty())
    return failure;
  if (std::string failure = FailureOf({maker, image}); !failure.empty()) return failure;

  std::string failure;
  switch (kind_) {
    case ImageKind::kFatThroughFuse:
      // fusefat mounts read-only unless asked for writing.
      failure = FailureOf({"fusefat", "-o", "rw+,allow_other", image, mount_point_});
      break;
    case ImageKind::kFatInKernel:
      // FAT stores no owners or modes, so umask=0 is what lets every user write. With the loop
      // option mount attaches the image itself, so loop_device_ stays empty here.
      failure = FailureOf({"mount", "-t", "vfat", "-o", "loop,umask=0", image, mount_point_});
      break;
    case ImageKind::kExfatThroughFuse: {
      // exfat-fuse mounts block devices only.
      const RunResult attached = RunCommand({"losetup", "--find", "--show", image});
      if (attached.exit_status != 0) return "losetup cannot attach the image to a loop device";
      // losetup ends its answer with a newline, so "/dev/loop3\n" is kept as "/dev/loop3". It is
      // stored before the mount is tried, so that the destructor detaches the device even when
      // mounting fails.
      loop_device_ = attached.output.substr(0, attached.output.find('\n'));
      failure = FailureOf({"mount.exfat-fuse", "-o", "allow_other", loop_device_, mount_point_});
      break;
    }
  }
  if (!failure.empty()) return failure;
  if (RunCommand({"mountpoint", "-q", mount_point_}).exit_status != 0)
    return mounter + " reported success but mounted nothing";
  return "";
}

MountedImage::~MountedImage() {
  // Lazily, so that a file a failed test left open cannot keep the mount.
  if (Mounted()) {
    FailureOf(ThroughFuse(kind_) ? std::vector<std::string>{"fusermount", "-u", "-z", mount_point_}
                                 : std::vector<std::string>{"umount", "-l", mount_point_});
  }
  // Detached once the FUSE server lets go of it.
  if (!loop_device_.empty()) FailureOf({"losetup", "--detach", loop_device_});
}

}  // namespace quorvane::testing
