// The files a host has open, each in a slot, named by the handles the host gives out.
//
// A handle names its slot (from 1, in the low kSlotBits) and how often a slot has been taken
// (above them, from 1), so that a handle that was closed never names the file that took its
// slot, or the system's number for it, afterwards: closing twice never closes that file. No
// handle of the table is below 1 << kSlotBits, so a host may give the smaller numbers to
// files it keeps outside the table (the standard streams).
#pragma once

#include <array>
#include <cstddef>
#include <limits>

#include "host/host_types.h"

namespace quorvane {

template <typename File, std::size_t kSlots>
class HandleTable {
 public:
  static constexpr unsigned kSlotBits = 6;
  static_assert(kSlots < (1u << kSlotBits));

  // Takes `file` into a free slot and names it with `handle`; false, with no effect, when every
  // slot is taken.
  bool Add(const File& file, HostHandle& handle) {
    for (std::size_t index = 0; index < kSlots; ++index) {
      Slot& slot = slots_[index];
      if (slot.handle != 0) continue;
      constexpr unsigned kTakings = std::numeric_limits<HostHandle>::max() >> kSlotBits;
      takings_ = takings_ % kTakings + 1;
      slot = {static_cast<HostHandle>(takings_ << kSlotBits | (index + 1)), file};
      handle = slot.handle;
      return true;
    }
    return false;
  }

  // The file open under `handle`; nullptr for a handle that names none (never given, closed,
  // or given out before its slot was taken again).
  File* Find(HostHandle handle) {
    const std::size_t number = handle & ((1u << kSlotBits) - 1);
    if (number == 0 || number > kSlots) return nullptr;
    Slot& slot = slots_[number - 1];
    return slot.handle != 0 && slot.handle == handle ? &slot.file : nullptr;
  }

  // Frees the slot of `handle`, which Find found.
  void Remove(HostHandle handle) {
    if (Find(handle) != nullptr) slots_[(handle & ((1u << kSlotBits) - 1)) - 1] = Slot{};
  }

  // Calls `visit` with each file that is open.
  template <typename Visit>
  void ForEach(Visit visit) {
    for (Slot& slot : slots_) {
      if (slot.handle != 0) visit(slot.file);
    }
  }

  // Calls `visit` with each file that is open, then frees every slot.
  template <typename Visit>
  void RemoveAll(Visit visit) {
    for (Slot& slot : slots_) {
      if (slot.handle != 0) visit(slot.file);
      slot = Slot{};
    }
  }

 private:
  struct Slot {
    HostHandle handle = 0;  // 0 while the slot is free
    File file{};
  };
  // Before the slots, on the page of the first ones: a process uses few slots.
  unsigned takings_ = 0;
  std::array<Slot, kSlots> slots_{};
};

}  // namespace quorvane
