// How one folder's run is asked to go.
#pragma once

#include <cstdint>

#include "services/text.h"

namespace quorvane {

enum class RunMode : std::uint8_t {
  kUpgrade,
  kCheck,  // a dry run: one line per finding, no screen set-up, nothing changed
};

struct RunOptions {
  RunMode mode = RunMode::kUpgrade;
  // The folder as given where several are run one after another, which each line of a check
  // names after its first words and an upgrade's transcript in a line before it; empty where
  // there is one folder.
  Text folder_label;
  // Only the first of several upgrades clears the screen.
  bool clears_screen = true;
};

}  // namespace quorvane
