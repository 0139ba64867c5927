// Runs DOS programs in DOSBox, headless: one DOSBox start runs a batch of cases, each a command
// line in a folder of its own, and hands back what each wrote to standard output (redirected
// inside DOS to a file) and its ERRORLEVEL.
#pragma once

#include <string>
#include <vector>

namespace quorvane::testing {

struct DosCase {
  // Where the case runs: a drive and a folder, for example "C:\\W1" or "A:\\".
  std::string folder;
  std::string command;  // for example "C:\\QVUPGRAD.EXE --check"
  // Commands that run just before and just after it, in the same folder.
  std::vector<std::string> before;
  std::vector<std::string> after;
};

struct DosResult {
  std::string output;
  int status = -1;  // ERRORLEVEL 0 to 9, 10 for anything higher, -1 when nothing was recorded
};

struct DosBoxSetup {
  std::string machine = "svga_s3";  // "hercules" for a monochrome adapter
  // A date and time for faketime ("2000-03-01 12:00:00"); empty for the real clock.
  std::string fake_time;
  // Run after the drives are mounted and before the cases: "VER SET 2 11".
  std::vector<std::string> start_commands;
  // A diskette image mounted as A:, empty for none. One only: DOSBox 0.74 mixes up the
  // allocation of two mounted images.
  std::string drive_a_image;
};

// `c_drive` becomes C:; the results go to C:\R, which this makes. Fails the test where DOSBox
// does not run or ends without running every case.
std::vector<DosResult> RunInDosBox(const std::string& c_drive, const std::vector<DosCase>& cases,
                                   const DosBoxSetup& setup = {});

// Whether DOSBox and the DOS build are there; the reason to skip when not.
std::string WhyDosBoxCannotRun();

// The DOS build's programs, from the build's configuration.
std::string DosUtility();
std::string DosTestProgram(const std::string& name);

}  // namespace quorvane::testing
