// What the utility prints, byte for byte, whichever host it runs on and whichever host the test
// gives it.
#pragma once

#include <string>

namespace quorvane::testing {

inline constexpr char kBanner[] =
    "Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\n";
inline constexpr char kRenaming[] = "Renaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\n";
inline constexpr char kUpdating[] = "Updating QUORVANE.CHP v1.2 to v1.4\r\n\r\n";
// Without its line end: a run that got only this far out still claimed success.
inline constexpr char kComplete[] = "File conversion complete...";
// How every failed run ends once it has undone what it did.
inline constexpr char kUnchanged[] = "QUORVANE.CHP is unchanged.\r\nProgram Aborted...\r\n";

// What a run says after the banner when another program holds the folder; once it has the
// folder, the rest is as if it had not waited.
inline constexpr char kWaiting[] = "Waiting for another program that holds this folder...\r\n";

inline const std::string kSuccessTranscript =
    std::string(kBanner) + kRenaming + kUpdating + kComplete + "\r\n";
inline const std::string kMissingFileTranscript =
    std::string(kBanner) + "QUORVANE.CHP file not found.\r\nProgram Aborted...\r\n";
inline const std::string kBackupPresentTranscript = std::string(kBanner) +
                                                    "QUORVANE.OLD already exists.\r\n\r\n"
                                                    "Remove or Rename file and try again...\r\n"
                                                    "Program Aborting...\r\n";

}  // namespace quorvane::testing
