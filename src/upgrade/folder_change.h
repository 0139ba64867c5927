// The change of the folder, once the checks allow it: QUORVANE.CHP renamed to QUORVANE.OLD, a
// new QUORVANE.CHP created with the old file's access, the version 1.2 record read from the
// backup and written to it as the version 1.4 record, both files closed. Every close commits:
// the new record and the folder's entries reach stable storage before the run says it is done.
//
// A name can change hands between any two calls, so the run looks, after the rename and before
// the close, that the backup is the file that was checked and the data file the one it wrote.
// The first failure undoes what this run did, newest first, touching only the very files it
// renamed and made, and the run says where that leaves the data.
#pragma once

#include "services/console.h"
#include "services/record_files.h"
#include "upgrade/chp_record.h"
#include "upgrade/conversion_day.h"
#include "upgrade/run_words.h"

namespace quorvane {

class FolderChange {
 public:
  FolderChange(RecordFiles& files, RunWords& words) : files_(files), words_(words) {}
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

  // Upgrades the data file, open under kOldFileNumber and spelled `data_file_name` in the
  // folder, stamping the new record with `day`. Returns kFailure where it failed and was
  // undone as far as it could be.
  ExitStatus Make(Text data_file_name, ConversionDay day);

 private:
  // Whether `name` is still the file open under `file_number`; where it is not, the upgrade is
  // aborted: the look failed, or another program changed the folder (`replaced`).
  bool StillNamesOrAbort(std::int16_t file_number, Text name, Misstep replaced);
  // Whether `name` is, or may be (the look failed), the file open under `file_number`.
  bool MayName(std::int16_t file_number, Text name);
  // Undoes what the upgrade did after `step` failed, naming `name`, and says so.
  ExitStatus Abort(Misstep step, Text name, HostError error);
  DataPlace Undo(Failure& undo_failure);

  RecordFiles& files_;
  RunWords& words_;
  Text data_file_name_;
  ChpRecordV12 old_record_{};
  ChpRecordV14 new_record_{};
  bool renamed_ = false;
  bool created_ = false;
};

}  // namespace quorvane
