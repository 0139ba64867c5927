// Each system call of the utility, on each of its roads, made to fail, killed at or interrupted
// at each of its occurrences: the folder is left as it was or fully converted every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

class EverySystemCall : public ::testing::TestWithParam<std::tuple<Scenario, std::string>> {
 protected:
  void SetUp() override {
    if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
    if (scenario().data_file_of_another_user && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    // Counted with the same data and scenario that RunWith uses, because the occurrence numbers
    // only fit a run that makes the same calls in the same order.
    occurrences = CountCalls(call(), data, scenario());
    // An empty range would let the loops below run zero times and pass without testing anything.
    ASSERT_LE(occurrences.first, occurrences.last) << "the run no longer makes " << call();
  }
  const Scenario& scenario() const { return std::get<0>(GetParam()); }
  const std::string& call() const { return std::get<1>(GetParam()); }

  // A fresh folder, run with `action` at the `occurrence`-th call. The reads of the kernel's
  // table of locks come as often as that table, which other programs' locks make longer or
  // shorter, has pages: a run may make fewer reads than the one they were counted in. Where the
  // call did not come that often, the run must have been a plain upgrade.
  std::optional<RunResult> RunWith(const ScratchFolder& folder, const std::string& action,
                                   int occurrence) const {
    WriteDataFile(folder, data, scenario());
    const std::string trace = folder.Path() + ".trace";
    RunOptions options =
        Traced(InjectionAt(call(), action, occurrence), scenario().wrapper_options);
    options.wrapper[3] = trace;
    const RunResult run = RunUtility(folder.Path(), options);
    // strace marks an error it made so, and a signal it sent comes from the kernel; the road's
    // own errors are those of other calls.
    bool came = false;
    std::ifstream lines(trace);
    for (std::string line; !came && std::getline(lines, line);) {
      came = (line.starts_with(call() + "(") && line.ends_with("(INJECTED)")) ||
             line.find("si_code=SI_KERNEL") != std::string::npos ||
             line == "+++ killed by SIGKILL +++";
    }
    std::remove(trace.c_str());
    if (came) return run;
    EXPECT_EQ(run.output, kSuccessTranscript) << call() << " #" << occurrence << " never came";
    EXPECT_TRUE(IsConverted(folder, data)) << call() << " #" << occurrence << " never came";
    return std::nullopt;
  }

  // Set while the fixture is constructed, which gtest does before SetUp, so the count there can
  // already use it.
  const std::vector<std::byte> data = RandomBytes(1380, 27);
  Occurrences occurrences;
};

TEST_P(EverySystemCall, AFailureAtAnyOccurrenceLeavesTheFolderWhole) {
  const std::vector<std::string> errors = call() == "write" || call() == "pwrite64"
                                              ? std::vector<std::string>{"EIO", "ENOSPC"}
                                              : std::vector<std::string>{"EIO"};
  for (const std::string& error : errors) {
    for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
      ScratchFolder folder;
      const std::optional<RunResult> injected = RunWith(folder, "error=" + error, occurrence);
      if (!injected) continue;
      const RunResult& run = *injected;
      const std::string what = call() + " #" + std::to_string(occurrence) + " " + error;
      const bool converted = IsConverted(folder, data);
      EXPECT_TRUE(converted || IsUnchanged(folder, data)) << what << "\n" << run.output;
      if (converted) {
        // A transcript that could not be written whole does not pass for a plain success.
        EXPECT_EQ(run.exit_status, run.output == kSuccessTranscript ? 0 : 4) << what << "\n"
                                                                             << run.output;
      } else {
        EXPECT_EQ(run.output.find(kComplete), std::string::npos) << what;
      }
      // Once the rename was announced, a failure is explained and ends with status 1.
      if (!converted && run.output.find("Renaming") != std::string::npos) {
        EXPECT_EQ(run.exit_status, 1) << what << "\n" << run.output;
        EXPECT_NE(run.output.find("Program Aborted...\r\n"), std::string::npos) << what << "\n"
                                                                                << run.output;
      }
    }
  }
}

TEST_P(EverySystemCall, AKillAtAnyOccurrenceNeverLosesTheVersion12Bytes) {
  for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
    ScratchFolder folder;
    const std::optional<RunResult> injected = RunWith(folder, "signal=KILL", occurrence);
    if (!injected) continue;
    const RunResult& run = *injected;
    const std::string what = call() + " #" + std::to_string(occurrence);
    EXPECT_EQ(run.signal, SIGKILL) << what;
    const auto snapshot = folder.Snapshot();
    const auto holds = [&](const char* name) {
      return snapshot.contains(name) && snapshot.at(name) == data;
    };
    EXPECT_TRUE(holds("QUORVANE.CHP") || holds("QUORVANE.OLD")) << what;
    EXPECT_LE(snapshot.size(), 2u) << what;
  }
}

TEST_P(EverySystemCall, AnInterruptionAtAnyOccurrenceLeavesTheFolderWholeAndStillEndsTheProcess) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
      ScratchFolder folder;
      const std::optional<RunResult> injected =
          RunWith(folder, "signal=" + std::to_string(signal_number), occurrence);
      if (!injected) continue;
      const RunResult& run = *injected;
      ExpectWholeAndEndedBy(
          signal_number, folder, data, run,
          call() + " #" + std::to_string(occurrence) + " signal " + std::to_string(signal_number));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SystemCalls, EverySystemCall, ::testing::ValuesIn(RoadsAndCalls()),
    [](const ::testing::TestParamInfo<std::tuple<Scenario, std::string>>& run) {
      // gtest wants unique names of letters, digits and underscores, so the scenario names must
      // keep to those too.
      return std::get<0>(run.param).name + "_" + std::get<1>(run.param);
    });

}  // namespace
}  // namespace quorvane::testing
