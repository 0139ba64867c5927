// What the run finds out before the folder changes, and whether anything stands in the way.
//
// An upgrade takes today's date and the folder's lock, and looks in the folder: that
// QUORVANE.CHP exists, in exactly one spelling and as no link, and QUORVANE.OLD does not; that
// no other program has the data file open; that the new file can keep its access; that this
// process may open and write it. It stops at the first obstacle. A check makes the same tests,
// takes no lock and changes nothing; it goes on wherever the later tests still mean something,
// reads both files where a backup is there to tell a finished upgrade from the rest, and looks
// at what only the rename, the create and the write would otherwise find out. Each obstacle is
// said as it is found.
#pragma once

#include <array>

#include "host/host.h"
#include "services/clock.h"
#include "services/console.h"
#include "services/record_files.h"
#include "upgrade/conversion_day.h"
#include "upgrade/run_options.h"
#include "upgrade/run_words.h"

namespace quorvane {

class UpgradeChecks {
 public:
  UpgradeChecks(RunMode mode, RecordFiles& files, Clock& clock, RunWords& words)
      : mode_(mode), files_(files), clock_(clock), words_(words) {}
  UpgradeChecks(const UpgradeChecks&) = delete;
  UpgradeChecks& operator=(const UpgradeChecks&) = delete;

  // An upgrade's tests, up to the first obstacle: whether the upgrade may go ahead. Where it
  // may, the folder's lock is held and the data file is open under kOldFileNumber.
  bool Permit();
  // A check's tests, with its answer: the status of the check, "ready" where nothing stands in
  // the way, "done" where the upgrade is made already. Leaves no file open.
  ExitStatus Check();

  // The status of an upgrade that Permit refused.
  ExitStatus Refusal() const { return refusal_; }
  // Once Permit allows the upgrade: the data file as spelled in the folder, and today's day.
  Text DataFileName() const { return data_file_name_; }
  ConversionDay Today() const { return conversion_day_; }

 private:
  bool Checking() const { return mode_ == RunMode::kCheck; }
  bool MeetsPreconditions();
  bool KnowsToday();
  bool HoldsFolder();
  bool OpensDataFile();
  bool AccessCanBeKept();
  bool WithinLimits();
  void JudgeBackup(Text backup_name);
  void CheckFolder();
  // Says why the upgrade cannot go ahead, naming what the checks found so far, and notes it:
  // returns false.
  bool Refuse(Obstacle obstacle);
  bool Refuse(Obstacle obstacle, unsigned number);
  bool RefuseFailure(Obstacle obstacle, Text name, HostError error);
  // A link would be renamed in place of the file, and the file itself never upgraded.
  bool RefuseLink(const Spellings::Entry& link, Obstacle to, Obstacle without_target);

  const RunMode mode_;
  RecordFiles& files_;
  Clock& clock_;
  RunWords& words_;
  std::array<Spellings, 2> spellings_{};  // of the data file's name and of the backup's
  Text data_file_name_;                   // as spelled in the folder
  // What the sentences of the obstacles name: the data file and the backup as spelled in the
  // folder once they are found, and what the latest refusal adds.
  Facts facts_;
  ConversionDay conversion_day_ = 0;
  ExitStatus refusal_ = ExitStatus::kSuccess;
  bool refused_ = false;
  bool done_ = false;  // a check found the upgrade made already
};

}  // namespace quorvane
