/*
 * Runs a list of DOS commands in one DOSBox start and gives back what each printed and the status
 * it ended with. The cases become a batch file on the folder mounted as C:, and a configuration
 * written beside that folder mounts it, calls the batch file and exits. Batch file and host share
 * only the R folder: case n leaves its output in On.TXT and its status in Sn.TXT, and these are
 * read once the DOSBox process has ended. Results therefore come back in the order of the cases.
 */
#include "dosbox_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so a missing result looks like no output.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The drive letter and its colon: "A:\" gives "A:". CD does not change the current drive in DOS,
// so the batch file selects the drive first.
std::string Drive(const std::string& folder) { return folder.substr(0, 2); }

// DOS batch files want CR LF; IF ERRORLEVEL n holds for every status of n or more.
std::string Batch(const std::vector<DosCase>& cases) {
  std::ostringstream batch;
  batch << "@ECHO OFF\r\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DosCase& c = cases[i];
    const std::string n = std::to_string(i + 1);
    batch << Drive(c.folder) << "\r\nCD " << c.folder << "\r\n";
    for (const std::string& line : c.before) batch << line << "\r\n";
    batch << c.command << " > C:\\R\\O" << n << ".TXT\r\n";
    // Tested from the highest down, so the first match is the exact status: 3 fails the tests for
    // 10 to 4 and jumps to S1_3 in the first case. Counting up, it would stop at 1. A status above
    // 10 is recorded as 10.
    for (int status = 10; status >= 1; --status) {
      batch << "IF ERRORLEVEL " << status << " GOTO S" << n << "_" << status << "\r\n";
    }
    batch << "ECHO 0 > C:\\R\\S" << n << ".TXT\r\nGOTO E" << n << "\r\n";
    for (int status = 10; status >= 1; --status) {
      batch << ":S" << n << "_" << status << "\r\nECHO " << status << " > C:\\R\\S" << n
            << ".TXT\r\nGOTO E" << n << "\r\n";
    }
    // Both paths meet here with the status already on disk, so the commands that follow cannot
    // change it.
    batch << ":E" << n << "\r\n";
    for (const std::string& line : c.after) batch << line << "\r\n";
  }
  batch << "C:\r\nCD \\\r\nECHO done > C:\\R\\DONE.TXT\r\n";
  return batch.str();
}

}  // namespace

std::string DosUtility() { return QUORVANE_DOS_UTILITY_PATH; }

std::string DosTestProgram(const std::string& name) {
  return std::string(QUORVANE_DOS_TEST_PROGRAMS) + "/" + name;
}

std::string WhyDosBoxCannotRun() {
  if (::access("/usr/bin/dosbox", X_OK) != 0) return "dosbox is not installed";
  if (!fs::exists(DosUtility())) return "the DOS build is missing: " + DosUtility();
  return {};
}

std::vector<DosResult> RunInDosBox(const std::string& c_drive, const std::vector<DosCase>& cases,
                                   const DosBoxSetup& setup) {
  const fs::path c(c_drive);
  fs::create_directories(c / "R");
  fs::copy_file(DosUtility(), c / "QVUPGRAD.EXE", fs::copy_options::overwrite_existing);
  {
    std::ofstream batch(c / "CASES.BAT", std::ios::binary);
    batch << Batch(cases);
  }
  const fs::path config = c.parent_path() / (c.filename().string() + ".conf");
  {
    std::ofstream conf(config);
    conf << "[sdl]\noutput=surface\n[dosbox]\nmachine=" << setup.machine
         << "\nmemsize=4\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
         << "[autoexec]\nmount c \"" << c.string() << "\"\n";
    if (!setup.drive_a_image.empty()) {
      conf << "imgmount a \"" << setup.drive_a_image << "\" -t floppy\n";
    }
    for (const std::string& line : setup.start_commands) conf << line << "\n";
    conf << "c:\nCALL CASES.BAT\nexit\n";
  }
  std::vector<std::string> words;
  // faketime goes first in the words, since it starts the rest of them as its own command under
  // the given clock.
  if (!setup.fake_time.empty()) words = {"faketime", setup.fake_time};
  for (const char* word : {"dosbox", "-conf", config.c_str(), "-noconsole", "-exit"}) {
    words.emplace_back(word);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // DOSBox writes its own log next to the configuration; nothing of it reaches the test.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::chdir(c.parent_path().c_str());
    // The pointers lead into the strings of words, which must stay unchanged until execvp; the
    // null ends the list.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "DOSBox ended with " << status;
  EXPECT_TRUE(fs::exists(c / "R" / "DONE.TXT")) << "DOSBox did not run every case";

  std::vector<DosResult> results;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    DosResult result;
    result.output = ReadAll(c / "R" / ("O" + n + ".TXT"));
    const std::string status_text = ReadAll(c / "R" / ("S" + n + ".TXT"));
    // ECHO leaves a blank and a line end after the digits, which stoi ignores. Without a status
    // file the result keeps its initial status.
    if (!status_text.empty()) result.status = std::stoi(status_text);
    results.push_back(result);
  }
  return results;
}

}  // namespace quorvane::testing
