// What a power cut may leave: the version 1.2 data whole under QUORVANE.CHP or QUORVANE.OLD at
// any moment, so the data file reaches the disk before its new name does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

// On every road of the rename (renameat2, link and unlink, plain rename), the descriptor the
// data file was opened as is synced before the call that gives it its new name.
TEST(Durability, TheDataFileIsSyncedBeforeItsNewName) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 120);
  for (const Scenario& scenario : kScenarios) {
    if (scenario.data_file_of_another_user) continue;
    ScratchFolder folder;
    WriteDataFile(folder, data, scenario);
    const std::string trace = folder.Path() + ".trace";
    RunOptions options =
        Traced("trace=openat,fsync,renameat2,link,rename", scenario.wrapper_options);
    options.wrapper[3] = trace;
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.output, kSuccessTranscript) << scenario.name;
    std::ifstream lines(trace);
    const std::string data_file_open = "openat(AT_FDCWD, \"QUORVANE.CHP\", O_RDONLY";
    const auto gives_new_name = [](const std::string& line) {
      return (line.starts_with("renameat2(") || line.starts_with("link(") ||
              line.starts_with("rename(")) &&
             line.find("\"QUORVANE.CHP\"") != std::string::npos &&
             line.find("\"QUORVANE.OLD\"") != std::string::npos;
    };
    std::string descriptor;
    bool synced = false;
    bool renamed = false;
    for (std::string line; std::getline(lines, line) && !renamed;) {
      const std::size_t result = line.rfind(" = ");
      if (descriptor.empty() && line.starts_with(data_file_open) && result != std::string::npos) {
        descriptor = line.substr(result + 3);
      } else if (!descriptor.empty() && line.starts_with("fsync(" + descriptor + ")")) {
        synced = true;
      } else if (gives_new_name(line)) {
        renamed = true;
        EXPECT_TRUE(synced) << scenario.name << ": " << line << " before the data file's fsync";
      }
    }
    std::remove(trace.c_str());
    EXPECT_FALSE(descriptor.empty()) << scenario.name << ": the data file's open was not seen";
    EXPECT_TRUE(renamed) << scenario.name << ": the rename was not seen";
  }
}

// An ext4 image on a loop device, mounted on a scratch folder, unmounted at the end.
class Ext4Image {
 public:
  Ext4Image() {
    const std::string image = image_folder_.PathOf("ext4.img");
    if (RunCommand({"sh", "-c", "truncate -s 16M \"$0\" && mkfs.ext4 -q -F \"$0\"", image})
            .exit_status != 0) {
      why_not_ = "cannot make an ext4 image here";
    } else if (!Mount()) {
      why_not_ = "cannot mount an ext4 image here";
    }
  }
  ~Ext4Image() { Unmount(); }
  Ext4Image(const Ext4Image&) = delete;
  Ext4Image& operator=(const Ext4Image&) = delete;

  const std::string& WhyNotMounted() const { return why_not_; }
  const ScratchFolder& Folder() const { return point_; }
  bool Mount() {
    mounted_ = RunCommand({"mount", "-o", "loop", image_folder_.PathOf("ext4.img"), point_.Path()})
                   .exit_status == 0;
    return mounted_;
  }
  void Unmount() {
    if (mounted_) RunCommand({"umount", point_.Path()});
    mounted_ = false;
  }

 private:
  ScratchFolder image_folder_;
  ScratchFolder point_;
  bool mounted_ = false;
  std::string why_not_;
};

// The data file is written just before the run, so its bytes are still only in memory. The
// run is held up just after its rename; the journal then commits the new name, as it does
// within seconds on its own, and the file system is cut off from its disk without writing
// anything more, as a power cut would. Mounted again, the backup holds the data.
TEST(Durability, APowerCutJustAfterTheRenameLeavesTheBackupWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
  for (const char* tool : {"strace", "mkfs.ext4", "xfs_io"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  Ext4Image image;
  if (!image.WhyNotMounted().empty()) GTEST_SKIP() << image.WhyNotMounted();
  const ScratchFolder& folder = image.Folder();
  const std::vector<std::byte> data = RandomBytes(1380, 121);
  folder.Write("QUORVANE.CHP", data);

  std::future<RunResult> run = std::async(std::launch::async, [&] {
    return RunUtility(folder.Path(), Traced("inject=renameat2:delay_exit=3000000:when=1"));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!folder.Contains("QUORVANE.OLD") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(folder.Contains("QUORVANE.OLD")) << "the run did not rename";
  const int directory = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  EXPECT_EQ(::fsync(directory), 0);
  ::close(directory);
  const RunResult cut = RunCommand({"xfs_io", "-x", "-c", "shutdown", folder.Path()});
  run.get();
  if (cut.exit_status != 0) GTEST_SKIP() << "xfs_io cannot shut an ext4 file system down here";

  image.Unmount();
  ASSERT_TRUE(image.Mount());
  const auto snapshot = folder.Snapshot();
  ASSERT_TRUE(snapshot.contains("QUORVANE.OLD")) << "the new name did not reach the disk";
  EXPECT_TRUE(snapshot.at("QUORVANE.OLD") == data)
      << "QUORVANE.OLD holds " << snapshot.at("QUORVANE.OLD").size() << " bytes, not the data";
}

}  // namespace
}  // namespace quorvane::testing
