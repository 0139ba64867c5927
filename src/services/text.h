// Texts as the utility handles them: bytes with an explicit 16-bit length and no terminator.
// Nothing converts between code pages: a text is its bytes, in UTF-8 or in the code page of the
// system, and where a name is shown (below) a UTF-8 character is kept whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

// A view of bytes that someone else owns.
class Text {
 public:
  constexpr Text() = default;
  constexpr Text(const char* bytes, std::uint16_t length) : bytes_(bytes), length_(length) {}
  template <std::size_t N>
  constexpr Text(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
      : bytes_(literal), length_(static_cast<std::uint16_t>(N - 1)) {}

  constexpr const char* Bytes() const { return bytes_; }
  constexpr std::uint16_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr std::string_view View() const { return {bytes_, length_}; }

  friend constexpr bool operator==(Text left, Text right) { return left.View() == right.View(); }

 private:
  const char* bytes_ = "";
  std::uint16_t length_ = 0;
};

// Joins texts into a fixed area of its own, so that building a message allocates nothing.
// What does not fit into the area is cut off; a name gives way instead, so that the words
// around it survive.
//
// A name (a folder, a file found on disk, where a link points, a word of the command line) is
// shown as it is shown to people and scripts: one line stays one line, a terminal receives no
// control sequence, and no name can pass for the words around it. Its control bytes are
// escaped: "\n", "\t", and "\xNN" (two lower-case hex digits) for the other bytes below 0x20,
// for 0x7F and for each byte of a UTF-8 control character (U+0080 to U+009F). A backslash is
// doubled where it would otherwise start an escape (before a backslash, "n", "t", "x" or an
// escaped byte), so that the text can be read back, and left single elsewhere. Where a backslash
// separates folders (Windows, DOS), whose names cannot hold a control byte, it is doubled only
// before an escaped byte (which only a typed word can hold), so that a path reads as typed. Every
// other byte from 0x80 on is kept: a name is shown as its bytes, in UTF-8 or in the code page of
// the system.
inline constexpr bool kBackslashSeparatesFolders = QUORVANE_BACKSLASH_SEPARATES != 0;

class TextBuilder {
 public:
  static constexpr std::size_t kCapacity = 256;

  TextBuilder& Append(Text text);
  TextBuilder& AppendNumber(unsigned number);
  // Appends `name`, shown as above, whole where it takes at most `most` bytes (and fits), else
  // its start and its end joined by "...", never splitting a UTF-8 character or an escape.
  TextBuilder& AppendName(Text name, std::size_t most = kCapacity);
  // Appends `name`, shown as above, and then `rest`, shortening only the name so that all of
  // `rest` still fits and the whole text takes at most `most_total` bytes.
  TextBuilder& AppendNameThen(Text name, Text rest, std::size_t most_total = kCapacity);
  // Where a name is shown whole, however long: in a text of its own, or as a field of a line
  // that a script splits at the first ": " after it, which is why a field also shows a colon
  // before a space as "\x3a".
  enum class NameUse : std::uint8_t { kInText, kField };
  // Appends as much of `name`, shown as above, as the area has room for, never splitting a
  // character or an escape, and returns how many of the name's bytes that took: the rest goes
  // into the next area.
  std::size_t AppendNamePart(Text name, NameUse use);

  Text View() const { return {bytes_.data(), length_}; }
  operator Text() const { return View(); }  // NOLINT(google-explicit-constructor)

 private:
  // Appends the bytes of `name` from `from` to `to`, both at the edges of characters, as shown.
  void AppendShown(Text name, std::size_t from, std::size_t to, bool field = false);

  std::array<char, kCapacity> bytes_{};
  std::uint16_t length_ = 0;
};

}  // namespace quorvane
