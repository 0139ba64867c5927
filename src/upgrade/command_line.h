// The words after the utility's name and what they ask for:
//
//   quorvane-upgrade [--check] [--log FILE] [FOLDER...]
//   quorvane-upgrade --help | --version
//
// As POSIX utilities read them: options may stand before or after the folders, "--" makes every
// later word a folder, and "-" alone is a folder. "--log" takes the next word as its FILE, or
// the rest of "--log=FILE". "-h" and "/?" (the Windows habit, taken on every host) ask for the
// usage as "--help" does. Options are read in order and the first one that asks for the usage
// or the version, or that is not known, decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "services/text.h"

namespace quorvane {

// The command that starts the utility on this host; a copy in each file, as kDataFile.
constexpr Text kProgramName = QUORVANE_COMMAND_NAME;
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

// The words of a command line that name folders, in the order given: the words themselves, not
// copies, found again each time they are walked.
class FolderWords {
 public:
  FolderWords() = default;
  explicit FolderWords(std::span<const char* const> words) : words_(words) {}

  class Iterator {
   public:
    Iterator(std::span<const char* const> words, std::size_t at);
    const char* operator*() const { return words_[at_]; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void SkipToFolder();
    std::span<const char* const> words_;
    std::size_t at_;
    bool options_ended_ = false;
  };

  Iterator begin() const { return {words_, 0}; }
  Iterator end() const { return {words_, words_.size()}; }
  std::size_t Count() const;
  bool Empty() const { return begin() == end(); }

 private:
  std::span<const char* const> words_;
};

struct Command {
  CommandAction action = CommandAction::kUpgrade;
  // The folders to work in, one after another; none for the current folder.
  FolderWords folders;
  // The file that a record of each folder's run is added to (--log); nullptr for none.
  const char* log = nullptr;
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
