/*
 * Messages are built in one fixed 256-byte area. Append is the sole writer of that area: it copies
 * what still fits and drops the rest without notice. The name and number methods work out their
 * pieces first and then pass them through it, so the length cannot pass the capacity. Each method
 * returns the builder, so that calls can be chained.
 */
#include "services/text.h"

#include <algorithm>

namespace quorvane {

TextBuilder& TextBuilder::Append(Text text) {
  const std::size_t room = kCapacity - length_;
  const std::size_t taken = std::min<std::size_t>(room, text.Length());
  std::copy_n(text.Bytes(), taken, bytes_.begin() + length_);
  length_ = static_cast<std::uint16_t>(length_ + taken);
  return *this;
}

namespace {

constexpr Text kLeftOut = "...";

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

}  // namespace

TextBuilder& TextBuilder::AppendName(Text name, std::size_t most) {
  // Capping by the free room first lets the shortening below see the real limit, so Append does
  // not cut off the name's end.
  most = std::min(most, kCapacity - length_);
  if (name.Length() <= most) return Append(name);
  if (most <= kLeftOut.Length())
    return Append(Text(kLeftOut.Bytes(), static_cast<std::uint16_t>(most)));
  // The start says where a name lies, the end what it is: both keep half of the room.
  const std::size_t kept = most - kLeftOut.Length();
  std::size_t head = kept / 2;
  // A 20-byte ASCII name with 10 bytes allowed keeps 3 at the start and 4 at the end. The two
  // loops below move a cut out of a character by dropping its bytes, so the result may come out
  // shorter than allowed.
  std::size_t tail_start = name.Length() - (kept - head);
  while (head > 0 && IsContinuationByte(name.Bytes()[head])) --head;
  while (tail_start < name.Length() && IsContinuationByte(name.Bytes()[tail_start])) ++tail_start;
  Append(Text(name.Bytes(), static_cast<std::uint16_t>(head)));
  Append(kLeftOut);
  return Append(
      Text(name.Bytes() + tail_start, static_cast<std::uint16_t>(name.Length() - tail_start)));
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
  // Digits come out lowest first, 307 as 7, 0, 3, hence the reversal; testing at the end makes 0
  // yield one digit.
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count));
  return Append(Text(digits.data(), static_cast<std::uint16_t>(count)));
}

}  // namespace quorvane
