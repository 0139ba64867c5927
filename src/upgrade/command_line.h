// The words after the utility's name and what they ask for:
//
//   quorvane-upgrade [--check] [FOLDER]
//   quorvane-upgrade --help | --version
//
// As POSIX utilities read them: options may stand before or after the folder, "--" makes every
// later word a folder, and "-" alone is a folder. "-h" and "/?" (the Windows habit, taken on
// every host) ask for the usage as "--help" does. Options are read in order and the first one
// that asks for the usage or the version, or that is not known, decides; the count of folders is
// judged after all options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "services/text.h"

namespace quorvane {

// The command that starts the utility on this host.
inline constexpr Text kProgramName = QUORVANE_COMMAND_NAME;
// How long a rejection's line may be, so that it still fits whole after the program's name and
// ": "; the words it quotes are shortened to keep it so.
inline constexpr std::size_t kMostRejectionLength =
    TextBuilder::kCapacity - kProgramName.Length() - 2;

enum class CommandAction : std::uint8_t {
  kUpgrade,
  kCheck,
  kShowUsage,
  kShowVersion,
  kReject,  // the words make no command; `error` says why
};

struct Command {
  CommandAction action = CommandAction::kUpgrade;
  // The folder to work in, one of the words; nullptr for the current folder.
  const char* folder = nullptr;
  // For kReject: one line without a line end, naming the word at fault, at most
  // kMostRejectionLength bytes.
  TextBuilder error;
};

// `words` are zero-terminated and stay alive as long as the result.
Command ReadCommandLine(std::span<const char* const> words);

// A zero-terminated word as a text, cut at the longest length a text can have.
Text WordText(const char* word);

// The usage of the program named `program`, one line per text, without line ends; it names
// every option. The texts stay valid until the next call.
std::span<const Text> UsageLines(Text program);

// The version, its copyright and its licence, one line per text, without line ends.
std::span<const Text> VersionLines();

}  // namespace quorvane
