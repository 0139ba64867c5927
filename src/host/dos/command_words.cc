/*
 * Copies the tail out of the prefix segment into a static buffer, turning blanks into terminators
 * and noting where words start, then swaps known options for the fixed spellings of a table. The
 * returned span points into static arrays, so a second call overwrites the words of the first.
 */
#include "host/dos/command_words.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos/dos_calls.h"
#include "host/letter_case.h"

namespace quorvane::dos {
namespace {

constexpr std::uint16_t kTailLengthOffset = 0x80;
constexpr std::size_t kTailCapacity = 127;

// Every second byte at most starts a word.
std::array<char, kTailCapacity + 1> tail_bytes;
// 127 bytes hold at most 64 words: one-letter words at offsets 0, 2 and so on up to 126.
std::array<const char*, kTailCapacity / 2 + 1> words;

struct Spelling {
  std::string_view typed;
  const char* option;
};
constexpr std::array<Spelling, 9> kSpellings = {{
    {"/check", "--check"},
    {"/log", "--log"},
    {"/help", "--help"},
    {"/version", "--version"},
    {"--check", "--check"},
    {"--log", "--log"},
    {"--help", "--help"},
    {"--version", "--version"},
    {"-h", "-h"},
}};

const char* OptionFor(const char* word) {
  for (const Spelling& spelling : kSpellings) {
    if (EqualIgnoringCase(spelling.typed, word)) return spelling.option;
  }
  return word;
}

}  // namespace

std::span<const char* const> ReadCommandTail() {
  const std::uint16_t psp = ProgramPrefix();
  std::size_t length = ReadFarByte(psp, kTailLengthOffset);
  if (length > kTailCapacity) length = kTailCapacity;
  std::size_t count = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char byte =
        static_cast<char>(ReadFarByte(psp, static_cast<std::uint16_t>(kTailLengthOffset + 1 + i)));
    // The last word gets no terminator here: it relies on the buffer starting zeroed, with one
    // byte more than the longest tail.
    if (byte == '\r') break;
    if (byte == ' ' || byte == '\t') {
      tail_bytes[i] = '\0';
      in_word = false;
      continue;
    }
    tail_bytes[i] = byte;
    if (!in_word) words[count++] = &tail_bytes[i];
    in_word = true;
  }
  // Words from "--" on stay as typed, so "-- /check" keeps "/check".
  for (std::size_t i = 0; i < count && std::string_view(words[i]) != "--"; ++i) {
    words[i] = OptionFor(words[i]);
  }
  return {words.data(), count};
}

}  // namespace quorvane::dos
