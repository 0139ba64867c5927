// A command line as the tests' messages show it: each word in brackets, so that an empty word
// or one with spaces in it can be told from the others.
#pragma once

#include <string>

namespace quorvane::testing {

// `words` holds std::string or const char*.
template <typename Words>
std::string Printed(const Words& words) {
  std::string line = "quorvane-upgrade";
  for (const auto& word : words) line += std::string(" [") + word + "]";
  return line;
}

}  // namespace quorvane::testing
