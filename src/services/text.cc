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

TextBuilder& TextBuilder::AppendNumber(unsigned number) {
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count));
  return Append(Text(digits.data(), static_cast<std::uint16_t>(count)));
}

}  // namespace quorvane
