// A read of the backup that ends before the file does (a FUSE or network file system that
// answers a read with less than the file holds): the upgrade knows the file's length by then,
// so it fails and undoes instead of converting what came and zeros for the rest.
#include <gtest/gtest.h>

#include <fstream>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

// The record is read where it starts, without moving the file's position first.
constexpr const char* kRead = "pread64";

// Whether a traced line is the read of 1380 bytes at the start of a file.
bool ReadsTheRecord(const std::string& line) {
  return line.rfind(std::string(kRead) + "(", 0) == 0 &&
         line.find(", 1380, 0)") != std::string::npos;
}

// The number, among the reads of a run that upgrades `data`, of the read of the backup's record.
int ReadOfTheRecord(const std::vector<std::byte>& data) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  const std::string trace = folder.Path() + ".trace";
  RunOptions options = Traced(std::string("trace=") + kRead + ",renameat2,rename,link");
  options.wrapper[3] = trace;
  RunUtility(folder.Path(), options);
  std::ifstream lines(trace);
  int reads = 0;
  bool renamed = false;
  int found = 0;
  const std::string read_call = std::string(kRead) + "(";
  for (std::string line; found == 0 && std::getline(lines, line);) {
    renamed = renamed ||
              (line.rfind(read_call, 0) != 0 && line.find("QUORVANE.OLD") != std::string::npos);
    if (line.rfind(read_call, 0) != 0) continue;
    ++reads;
    if (renamed && ReadsTheRecord(line) && line.ends_with(" = 1380")) found = reads;
  }
  std::remove(trace.c_str());
  return found;
}

// Whether the trace of a run shows the injection on the read of the backup's record.
bool InjectedIntoTheRecordsRead(const std::string& trace) {
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(INJECTED)") != std::string::npos) return ReadsTheRecord(line);
  }
  return false;
}

TEST(ShortRead, AReadOfTheBackupThatEndsBeforeTheFileIsAFailureThatIsUndone) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 98);
  // The count of the reads before the record's may change from run to run: it is taken again
  // until the injection meets the record's read.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int read = ReadOfTheRecord(data);
    ASSERT_GT(read, 0) << "no read of the record after the rename in the trace";
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    const std::string trace = folder.Path() + ".trace";
    // The read answers that the file ends here, as one that delivered nothing would.
    RunOptions options =
        Traced(InjectionAt(kRead, "retval=0", read), {"-e", std::string("trace=") + kRead});
    options.wrapper[3] = trace;
    const RunResult run = RunUtility(folder.Path(), options);
    const bool met = InjectedIntoTheRecordsRead(trace);
    std::remove(trace.c_str());
    if (!met) continue;
    EXPECT_EQ(run.output, std::string(kBanner) + kRenaming +
                              "Could not read QUORVANE.OLD: error 62 (fewer bytes read than "
                              "asked).\r\n" +
                              kUnchanged);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(IsUnchanged(folder, data));
    return;
  }
  FAIL() << "the injection never met the read of the record";
}

}  // namespace
}  // namespace quorvane::testing
