/*
 * Turns the command line into a Command in two walks over the same words. ReadCommandLine settles
 * the action and the log file, and returns at once on a word that decides the command; FolderWords
 * then walks the words again whenever the folders are wanted. Both walks classify words with
 * RoleOf and must step over them alike, or an option's value would turn up as a folder. The usage
 * and version lines are built here too.
 */
#include "upgrade/command_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace quorvane {
namespace {

// After the two lines that name the program.
constexpr std::array<Text, 10> kUsageOptions = {
    "",
    "Upgrades QUORVANE.CHP in each FOLDER in turn, or in the current folder, from",
    "version 1.2 of Quorvane to version 1.4, and keeps the version 1.2 file as",
    "QUORVANE.OLD.",
    "",
    "  --check         only check that the upgrade can go ahead; change nothing",
    "  --log FILE      add a dated record of each folder's run to the end of FILE",
    "  -h, --help, /?  show this usage",
    "  --version       show the version",
    "  --              take every later word as a FOLDER, even one starting with -",
};

constexpr std::array<Text, 5> kVersion = {
    QUORVANE_COMMAND_NAME " " QUORVANE_VERSION_STRING,
    "Copyright (c) 2026 the Quorvane developers.",
    "License MIT: <https://opensource.org/licenses/MIT>.",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};

constexpr Text kLogOption = "--log";

enum class WordRole : std::uint8_t {
  kFolder,
  kOption,
  kOptionBeforeValue,  // its value is the next word
  kEndOfOptions,
};

// The order of the tests matters: once options have ended, even "--" or "--log" is a folder, and
// the exact words are matched before the general test for a dash. "--log=x" is a plain kOption, as
// its value lies in the same word; "-" and an empty word are folders.
WordRole RoleOf(std::string_view word, bool options_ended) {
  if (options_ended) return WordRole::kFolder;
  if (word == "--") return WordRole::kEndOfOptions;
  if (word == kLogOption.View()) return WordRole::kOptionBeforeValue;
  if ((word.size() > 1 && word[0] == '-') || word == "/?") return WordRole::kOption;
  return WordRole::kFolder;
}

struct LongOption {
  std::string_view name;
  CommandAction action;
};

constexpr std::array<LongOption, 3> kLongOptions = {{
    {"check", CommandAction::kCheck},
    {"help", CommandAction::kShowUsage},
    {"version", CommandAction::kShowVersion},
}};

Command Rejected(const TextBuilder& reason) {
  Command command;
  command.action = CommandAction::kReject;
  command.error = reason;
  return command;
}

// The closing quote always fits, because only the option is shortened. With a program name of 16
// bytes the limit is 256 - 16 - 2 = 238, which leaves 221 for the option as shown.
Command UnknownOption(Text option) {
  constexpr Text kBefore = "unknown option '";
  return Rejected(
      TextBuilder().Append(kBefore).AppendNameThen(option, "'", kMostRejectionLength));
}

Command NeedsFile() {
  return Rejected(TextBuilder().Append("option '").Append(kLogOption).Append("' needs a FILE"));
}

Command Asked(CommandAction action) {
  Command command;
  command.action = action;
  return command;
}

// `word` starts with "--" and has more after it. "--log=FILE" leaves its FILE in `log`. The
// views are cut by hand: substr could throw, and the DOS program has no exceptions to throw.
Command ReadLongOption(const char* word, const char*& log) {
  const std::string_view body(word + 2);
  // Without a "=", find gives npos and the minimum is the whole body, so a name shorter than the
  // body means that a value was given: "--check=1" has the name "check" and is rejected below.
  const std::string_view name(body.data(), std::min(body.size(), body.find('=')));
  if (name == std::string_view(kLogOption.Bytes() + 2, kLogOption.Length() - 2) &&
      name.size() < body.size()) {
    // Skips the 6 bytes of "--log=" and points into the word itself. An empty FILE leaves a
    // pointer to the terminator, which ReadCommandLine tests for at its end.
    log = word + kLogOption.Length() + 1;
    return Asked(CommandAction::kUpgrade);  // decides nothing
  }
  const auto* option = std::find_if(kLongOptions.begin(), kLongOptions.end(),
                                    [&](const LongOption& known) { return known.name == name; });
  if (option == kLongOptions.end()) {
    return UnknownOption(WordText(word));
  }
  if (name.size() < body.size()) {
    return Rejected(TextBuilder()
                        .Append("option '--")
                        .Append(Text(name.data(), static_cast<std::uint16_t>(name.size())))
                        .Append("' takes no value"));
  }
  return Asked(option->action);
}

// `word` is "-" and at least one letter. Of a cluster of letters only the first matters: -h is
// the only short option, and it decides the command.
Command ReadShortOption(const char* word) {
  // RoleOf sends only words of two bytes or more here. "-hx" shows the usage, while "-xh" is
  // rejected as "-x".
  if (word[1] == 'h') return Asked(CommandAction::kShowUsage);
  return UnknownOption(Text(word, 2));
}

}  // namespace

Command ReadCommandLine(std::span<const char* const> words) {
  Command command;
  bool options_ended = false;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const char* const word = words[at];
    const std::string_view view(word);
    switch (RoleOf(view, options_ended)) {
      case WordRole::kFolder:
        break;
      case WordRole::kEndOfOptions:
        options_ended = true;
        break;
      case WordRole::kOptionBeforeValue:
        if (at + 1 == words.size()) {
          return NeedsFile();
        }
        // The next word is taken whatever it looks like, so "--log --help" logs to a file named
        // "--help". A later --log replaces an earlier one.
        command.log = words[++at];
        break;
      case WordRole::kOption: {
        const Command option = view == "/?"             ? Asked(CommandAction::kShowUsage)
                               : view.starts_with("--") ? ReadLongOption(word, command.log)
                                                        : ReadShortOption(word);
        // --check and --log=FILE decide nothing; every other option decides the command.
        if (option.action == CommandAction::kCheck) {
          command.action = CommandAction::kCheck;
        } else if (option.action != CommandAction::kUpgrade) {
          return option;
        }
        break;
      }
    }
  }
  // Tested only after the walk, so "--log= --help" still shows the usage.
  if (command.log != nullptr && *command.log == '\0') {
    return NeedsFile();
  }
  command.folders = FolderWords(words);
  return command;
}

// `at` is 0 or the number of words: options_ended_ starts as false, so starting just after a "--"
// would misread the words there.
FolderWords::Iterator::Iterator(std::span<const char* const> words, std::size_t at)
    : words_(words), at_(at) {
  SkipToFolder();
}

FolderWords::Iterator& FolderWords::Iterator::operator++() {
  ++at_;
  SkipToFolder();
  return *this;
}

// The words that are no folder are the options, the value after "--log", and the first "--".
void FolderWords::Iterator::SkipToFolder() {
  for (; at_ < words_.size(); ++at_) {
    switch (RoleOf(words_[at_], options_ended_)) {
      case WordRole::kFolder:
        return;
      case WordRole::kEndOfOptions:
        options_ended_ = true;
        break;
      case WordRole::kOptionBeforeValue:
        // Without this test a "--log" in last place would carry at_ one past the size, and the
        // iterator would never equal end().
        if (at_ + 1 < words_.size()) ++at_;
        break;
      case WordRole::kOption:
        break;
    }
  }
}

std::size_t FolderWords::Count() const {
  std::size_t count = 0;
  for (Iterator folder = begin(); folder != end(); ++folder) ++count;
  return count;
}

Text WordText(const char* word) {
  // The minimum comes before the cast, which would otherwise wrap: 70000 bytes become 65535, not
  // 4464.
  const std::size_t length =
      std::min<std::size_t>(std::strlen(word), std::numeric_limits<std::uint16_t>::max());
  return {word, static_cast<std::uint16_t>(length)};
}

std::span<const Text> UsageLines(Text program) {
  // Both arrays are static because the returned span views `lines`, whose first two texts view
  // `named`. Those are filled first, since a Text fixes its length when it is made.
  static std::array<TextBuilder, 2> named;
  named[0] =
      TextBuilder().Append("Usage: ").Append(program).Append(" [--check] [--log FILE] [FOLDER...]");
  named[1] = TextBuilder().Append("       ").Append(program).Append(" --help | --version");
  static std::array<Text, 2 + kUsageOptions.size()> lines;
  lines[0] = named[0];
  lines[1] = named[1];
  std::copy(kUsageOptions.begin(), kUsageOptions.end(), lines.begin() + 2);
  return lines;
}

std::span<const Text> VersionLines() { return kVersion; }

}  // namespace quorvane
