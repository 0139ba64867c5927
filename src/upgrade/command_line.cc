#include "upgrade/command_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace quorvane {
namespace {

// After the two lines that name the program.
constexpr std::array<Text, 8> kUsageOptions = {
    "",
    "Upgrades QUORVANE.CHP in FOLDER, or in the current folder, from version 1.2 of",
    "Quorvane to version 1.4, and keeps the version 1.2 file as QUORVANE.OLD.",
    "",
    "  --check         only check that the upgrade can go ahead; change nothing",
    "  -h, --help, /?  show this usage",
    "  --version       show the version",
    "  --              take every later word as FOLDER, even one that starts with -",
};

constexpr std::array<Text, 5> kVersion = {
    QUORVANE_COMMAND_NAME " " QUORVANE_VERSION_STRING,
    "Copyright (c) 2026 the Quorvane developers.",
    "License MIT: <https://opensource.org/licenses/MIT>.",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};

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

Command UnknownOption(Text option) {
  constexpr Text kBefore = "unknown option '";
  return Rejected(
      TextBuilder().Append(kBefore).AppendNameThen(option, "'", kMostRejectionLength));
}

Command Asked(CommandAction action) {
  Command command;
  command.action = action;
  return command;
}

// `word` starts with "--" and has more after it. The views are cut by hand: substr could throw,
// and the DOS program has no exceptions to throw.
Command ReadLongOption(const char* word) {
  const std::string_view body(word + 2);
  const std::string_view name(body.data(), std::min(body.size(), body.find('=')));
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
  if (word[1] == 'h') return Asked(CommandAction::kShowUsage);
  return UnknownOption(Text(word, 2));
}

}  // namespace

Command ReadCommandLine(std::span<const char* const> words) {
  Command command;
  const char* second_folder = nullptr;
  bool options_ended = false;
  for (const char* word : words) {
    const std::string_view view(word);
    const bool is_option = !options_ended && ((view.size() > 1 && view[0] == '-') || view == "/?");
    if (is_option && view == "--") {
      options_ended = true;
    } else if (is_option) {
      const Command option = view == "/?"             ? Asked(CommandAction::kShowUsage)
                             : view.starts_with("--") ? ReadLongOption(word)
                                                      : ReadShortOption(word);
      if (option.action != CommandAction::kCheck) return option;
      command.action = CommandAction::kCheck;
    } else if (command.folder == nullptr) {
      command.folder = word;
    } else if (second_folder == nullptr) {
      second_folder = word;
    }
  }
  if (second_folder != nullptr) {
    constexpr Text kBefore = "more than one folder: '";
    constexpr Text kBetween = "' and '";
    constexpr std::size_t kEach =
        (kMostRejectionLength - kBefore.Length() - kBetween.Length() - 1) / 2;
    return Rejected(TextBuilder()
                        .Append(kBefore)
                        .AppendName(WordText(command.folder), kEach)
                        .Append(kBetween)
                        .AppendName(WordText(second_folder), kEach)
                        .Append("'"));
  }
  return command;
}

Text WordText(const char* word) {
  const std::size_t length =
      std::min<std::size_t>(std::strlen(word), std::numeric_limits<std::uint16_t>::max());
  return {word, static_cast<std::uint16_t>(length)};
}

std::span<const Text> UsageLines(Text program) {
  static std::array<TextBuilder, 2> named;
  named[0] = TextBuilder().Append("Usage: ").Append(program).Append(" [--check] [FOLDER]");
  named[1] = TextBuilder().Append("       ").Append(program).Append(" --help | --version");
  static std::array<Text, 2 + kUsageOptions.size()> lines;
  lines[0] = named[0];
  lines[1] = named[1];
  std::copy(kUsageOptions.begin(), kUsageOptions.end(), lines.begin() + 2);
  return lines;
}

std::span<const Text> VersionLines() { return kVersion; }

}  // namespace quorvane
