#include "services/text.h"

#include <algorithm>

namespace quorvane {

TextBuilder& TextBuilder::Append(Text text) {
  const std::size_t room = kCapacity - length_;
  const std::size_t taken = std::min<std::size_t>(room, text.Length());
  std::copy_n(text.Bytes(), taken, bytes_.data() + length_);
  length_ = static_cast<std::uint16_t>(length_ + taken);
  return *this;
}

namespace {

constexpr Text kLeftOut = "...";

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

bool IsControlByte(unsigned char byte) { return byte < 0x20u || byte == 0x7Fu; }

// How one character of a name is shown.
enum class Shown : std::uint8_t {
  kAsItIs,
  kNamedEscape,  // "\n", "\t"
  kDoubled,      // a backslash that would start an escape
  kHexEscaped,   // "\xNN" for each of its bytes
};

// One character of a name: the bytes it takes in the name, and in the name as shown.
struct Piece {
  std::size_t length;
  Shown shown;

  std::size_t Width() const {
    switch (shown) {
      case Shown::kAsItIs:
        return length;
      case Shown::kNamedEscape:
      case Shown::kDoubled:
        return 2;
      case Shown::kHexEscaped:
        return 4 * length;
    }
    return length;
  }
};

// How many bytes the UTF-8 character at `at` takes; 1 for a byte that starts none, which is
// shown as it is.
std::size_t CharacterLength(Text name, std::size_t at) {
  const auto lead = static_cast<unsigned char>(name.Bytes()[at]);
  if (lead < 0xC2u || lead > 0xF4u) return 1;
  const std::size_t length = lead >= 0xF0u ? 4 : lead >= 0xE0u ? 3 : 2;
  if (at + length > name.Length()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuationByte(name.Bytes()[at + i])) return 1;
  }
  return length;
}

// U+0080 to U+009F, which terminals may take as controls.
bool IsControlCharacter(Text name, std::size_t at, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(name.Bytes()[at]) == 0xC2u &&
         static_cast<unsigned char>(name.Bytes()[at + 1]) < 0xA0u;
}

Piece PieceAfterBackslash(Text name, std::size_t at, bool field);

// In a field, a colon before a space is escaped too: the first ": " after a field ends it.
Piece PieceAt(Text name, std::size_t at, bool field = false) {
  const auto byte = static_cast<unsigned char>(name.Bytes()[at]);
  if (byte == '\n' || byte == '\t') return {1, Shown::kNamedEscape};
  if (IsControlByte(byte)) return {1, Shown::kHexEscaped};
  if (byte == '\\') return PieceAfterBackslash(name, at + 1, field);
  if (field && byte == ':' && at + 1 < name.Length() && name.Bytes()[at + 1] == ' ') {
    return {1, Shown::kHexEscaped};
  }
  const std::size_t length = CharacterLength(name, at);
  return {length, IsControlCharacter(name, at, length) ? Shown::kHexEscaped : Shown::kAsItIs};
}

// The backslash before `at`: doubled where what is shown from `at` on would read as an escape.
Piece PieceAfterBackslash(Text name, std::size_t at, bool field) {
  if (at >= name.Length()) return {1, Shown::kAsItIs};
  const char next = name.Bytes()[at];
  const bool reads_as_escape = (!kBackslashSeparatesFolders &&
                                (next == '\\' || next == 'n' || next == 't' || next == 'x')) ||
                               PieceAt(name, at, field).shown != Shown::kAsItIs;
  return {1, reads_as_escape ? Shown::kDoubled : Shown::kAsItIs};
}

std::size_t ShownWidth(Text name) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < name.Length();) {
    const Piece piece = PieceAt(name, at);
    width += piece.Width();
    at += piece.length;
  }
  return width;
}

}  // namespace

void TextBuilder::AppendShown(Text name, std::size_t from, std::size_t to, bool field) {
  for (std::size_t at = from; at < to;) {
    const Piece piece = PieceAt(name, at, field);
    const char* const bytes = name.Bytes() + at;
    switch (piece.shown) {
      case Shown::kAsItIs:
        Append(Text(bytes, static_cast<std::uint16_t>(piece.length)));
        break;
      case Shown::kNamedEscape:
        Append(*bytes == '\n' ? Text("\\n") : Text("\\t"));
        break;
      case Shown::kDoubled:
        Append("\\\\");
        break;
      case Shown::kHexEscaped:
        for (std::size_t i = 0; i < piece.length; ++i) {
          constexpr char kDigits[] = "0123456789abcdef";
          const auto byte = static_cast<unsigned char>(bytes[i]);
          const std::array<char, 4> escape = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0Fu]};
          Append(Text(escape.data(), static_cast<std::uint16_t>(escape.size())));
        }
        break;
    }
    at += piece.length;
  }
}

TextBuilder& TextBuilder::AppendName(Text name, std::size_t most) {
  most = std::min(most, kCapacity - length_);
  const std::size_t width = ShownWidth(name);
  if (width <= most) {
    AppendShown(name, 0, name.Length());
    return *this;
  }
  if (most <= kLeftOut.Length())
    return Append(Text(kLeftOut.Bytes(), static_cast<std::uint16_t>(most)));
  // The start says where a name lies, the end what it is: both keep half of the room.
  const std::size_t kept = most - kLeftOut.Length();
  const std::size_t head_room = kept / 2;
  const std::size_t tail_room = kept - head_room;
  std::size_t head_end = 0;
  for (std::size_t head_width = 0; head_end < name.Length();) {
    const Piece piece = PieceAt(name, head_end);
    if (head_width + piece.Width() > head_room) break;
    head_width += piece.Width();
    head_end += piece.length;
  }
  std::size_t tail_start = 0;
  for (std::size_t tail_width = width; tail_width > tail_room;) {
    const Piece piece = PieceAt(name, tail_start);
    tail_width -= piece.Width();
    tail_start += piece.length;
  }
  AppendShown(name, 0, head_end);
  Append(kLeftOut);
  AppendShown(name, tail_start, name.Length());
  return *this;
}

std::size_t TextBuilder::AppendNamePart(Text name, NameUse use) {
  const bool field = use == NameUse::kField;
  std::size_t end = 0;
  for (std::size_t width = length_; end < name.Length();) {
    const Piece piece = PieceAt(name, end, field);
    if (width + piece.Width() > kCapacity) break;
    width += piece.Width();
    end += piece.length;
  }
  AppendShown(name, 0, end, field);
  return end;
}

TextBuilder& TextBuilder::AppendNameThen(Text name, Text rest, std::size_t most_total) {
  most_total = std::min(most_total, kCapacity);
  // Both subtractions are unsigned and would wrap to a huge room without these checks.
  const std::size_t room = most_total > length_ ? most_total - length_ : 0;
  AppendName(name, room > rest.Length() ? room - rest.Length() : 0);
  return Append(rest);
}

TextBuilder& TextBuilder::AppendNumber(unsigned number) {
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::reverse(digits.data(), digits.data() + count);
  return Append(Text(digits.data(), static_cast<std::uint16_t>(count)));
}

}  // namespace quorvane
