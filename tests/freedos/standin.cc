// STANDIN [PAUSE FUNCTION]: a stand-in for SHARE, of the tests' own, that stays resident. As SHARE
// (and a network redirector) does, it keeps a table of the files open on the machine, by their full
// name (function 60h), and
//   - refuses to rename (56h) or delete (41h) a file that any program has open: error 5;
//   - applies the sharing modes of an open or create (3Ch, 3Dh, 5Bh, 6Ch): an open that denies
//     what another open of the same file does, or does what another denies, fails with error 32;
//     compatibility-mode opens go together, but not with any open that denies;
//   - forgets the files of a program that ends (4Ch), which DOS closes.
// With PAUSE 56 (or another of those function numbers, in hex), every call of that function on
// a name that ends in QUORVANE.CHP first writes P to port E9h (QEMU's debug console) and waits for
// a key in the BIOS keyboard buffer, which it leaves there: the test then types Ctrl-C or
// Ctrl-Break into an upgrade at that moment, at its rename (56h) when its files start to change, at
// its first open (3Dh) before that.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos/dos_calls.h"

extern "C" {
void Int21Hook();
// The caller's registers as the hook found them, and DOS's answer to the call.
std::uint16_t standin_ax, standin_bx, standin_cx, standin_dx, standin_si, standin_di, standin_ds,
    standin_es, standin_result_ax, standin_carry;
// The stack the hook runs the judging on.
alignas(4) std::uint8_t standin_stack[2048];
extern std::uint8_t standin_stack_top[];
}
asm(".globl standin_stack_top\n.set standin_stack_top, standin_stack + 2048");

namespace {

using namespace quorvane::dos;

constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kSharingViolation = 32;
enum Action : std::uint16_t { kPass = 0, kRefuse = 1, kCallThenSee = 2 };

using FullName = std::array<char, 128>;

// One open file: the program that opened it and its handle there, its name, its access (0
// read, 1 write, 2 both) and sharing mode (0 compatibility, 1 deny all, 2 deny write, 3 deny
// read, 4 deny none).
struct OpenFile {
  bool used = false;
  std::uint16_t owner = 0;
  std::uint16_t handle = 0;
  FullName name{};
  std::uint8_t access = 0;
  std::uint8_t sharing = 0;
};
std::array<OpenFile, 32> open_files;

// What the call being made will add or take away once DOS has made it.
struct Pending {
  std::uint8_t function = 0;
  FullName name{};
  std::uint8_t access = 0;
  std::uint8_t sharing = 0;
  std::uint16_t owner = 0;
};
Pending pending;
// 0 for none.
std::uint8_t paused_function = 0;

std::uint16_t CurrentProgram() {
  Registers get;
  get.ax = Function(0x62);
  CallDos(get);
  return get.bx;
}

// The full name DOS gives the name at segment:offset; an empty name where it gives none.
FullName FullNameOf(std::uint16_t segment, std::uint16_t offset) {
  std::array<char, 128> given{};
  for (std::size_t i = 0; i + 1 < given.size(); ++i) {
    given[i] = static_cast<char>(ReadFarByte(segment, static_cast<std::uint16_t>(offset + i)));
    if (given[i] == '\0') break;
  }
  FullName full{};
  Registers truename;
  truename.ax = Function(0x60);
  truename.si = Near(given.data());
  truename.di = Near(full.data());
  if (CallDos(truename)) full = {};
  return full;
}

bool SameName(const FullName& left, const FullName& right) {
  return std::string_view(left.data()) == std::string_view(right.data());
}

bool Denies(std::uint8_t sharing, std::uint8_t access) {
  const bool reads = access != 1;
  const bool writes = access != 0;
  switch (sharing) {
    case 1:
      return true;
    case 2:
      return writes;
    case 3:
      return reads;
    default:
      return false;
  }
}

bool Conflicts(const OpenFile& open, std::uint8_t access, std::uint8_t sharing) {
  if (open.sharing == 0 && sharing == 0) return false;
  if (open.sharing == 0 || sharing == 0) return true;
  return Denies(open.sharing, access) || Denies(sharing, open.access);
}

bool IsOpen(const FullName& name) {
  for (const OpenFile& open : open_files) {
    if (open.used && SameName(open.name, name)) return true;
  }
  return false;
}

Action JudgeOpen(std::uint8_t function, std::uint16_t name_offset, std::uint8_t mode) {
  pending = {};
  pending.function = function;
  pending.name = FullNameOf(standin_ds, name_offset);
  pending.access = static_cast<std::uint8_t>(mode & 0x07);
  pending.sharing = static_cast<std::uint8_t>((mode >> 4) & 0x07);
  pending.owner = CurrentProgram();
  if (pending.name[0] == '\0') return kPass;
  for (const OpenFile& open : open_files) {
    if (open.used && SameName(open.name, pending.name) &&
        Conflicts(open, pending.access, pending.sharing)) {
      standin_ax = kSharingViolation;
      return kRefuse;
    }
  }
  return kCallThenSee;
}

bool NamesTheDataFile(std::uint16_t segment, std::uint16_t offset) {
  constexpr std::string_view kDataFile = "QUORVANE.CHP";
  std::size_t length = 0;
  while (length < 128 && ReadFarByte(segment, static_cast<std::uint16_t>(offset + length)) != 0) {
    ++length;
  }
  if (length < kDataFile.size()) return false;
  for (std::size_t i = 0; i < kDataFile.size(); ++i) {
    const auto c = static_cast<char>(
        ReadFarByte(segment, static_cast<std::uint16_t>(offset + length - kDataFile.size() + i)));
    if ((c >= 'a' && c <= 'z' ? c - 32 : c) != kDataFile[i]) return false;
  }
  return true;
}

void WaitForAKey() {
  asm volatile("outb %0, $0xe9" : : "a"(static_cast<std::uint8_t>('P')));
  for (;;) {
    std::uint16_t flags = 0;
    asm volatile("movb $1, %%ah\n\tint $0x16\n\tpushfw\n\tpopw %0" : "=r"(flags) : : "ax", "cc");
    if ((flags & 0x40) == 0) return;  // ZF clear: a key is waiting
  }
}

}  // namespace

extern "C" std::uint16_t StandinBefore() {
  const std::uint8_t function = High(standin_ax);
  if (function == paused_function && NamesTheDataFile(standin_ds, standin_dx)) WaitForAKey();
  switch (function) {
    case 0x3C:
    case 0x5B:
      return JudgeOpen(function, standin_dx, 0x02);
    case 0x3D:
      return JudgeOpen(function, standin_dx, Low(standin_ax));
    case 0x6C:
      return JudgeOpen(function, standin_si, Low(standin_bx));
    case 0x3E:
      pending = {};
      pending.function = function;
      pending.owner = CurrentProgram();
      return kCallThenSee;
    case 0x41:
    case 0x56:
      if (IsOpen(FullNameOf(standin_ds, standin_dx))) {
        standin_ax = kAccessDenied;
        return kRefuse;
      }
      return kPass;
    case 0x4C: {
      const std::uint16_t ending = CurrentProgram();
      for (OpenFile& open : open_files) {
        if (open.owner == ending) open.used = false;
      }
      return kPass;
    }
    default:
      return kPass;
  }
}

extern "C" void StandinAfter() {
  if (standin_carry != 0) return;
  if (pending.function == 0x3E) {
    for (OpenFile& open : open_files) {
      if (open.used && open.owner == pending.owner && open.handle == standin_bx) open.used = false;
    }
    return;
  }
  for (OpenFile& open : open_files) {
    if (!open.used) {
      open = {true,         pending.owner,  standin_result_ax,
              pending.name, pending.access, pending.sharing};
      return;
    }
  }
}

int main(int argc, char* argv[]) {
  if (argc > 2 && std::string_view(argv[1]) == "PAUSE") {
    for (const char* digit = argv[2]; *digit != '\0'; ++digit) {
      const char c = *digit;
      const int value = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      paused_function = static_cast<std::uint8_t>(paused_function * 16 + value);
    }
  }
  Registers get;
  get.ax = Function(0x35, 0x21);
  CallDos(get);
  // The old vector lives in the code segment, where the hook finds it with any DS.
  const std::uint32_t old_vector = (static_cast<std::uint32_t>(get.es) << 16) | get.bx;
  asm volatile("movl %0, %%cs:standin_old_int21" : : "r"(old_vector) : "memory");
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%cs, %%bx\n\t"
      "movw %%bx, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(Function(0x25, 0x21)), "d"(Near(reinterpret_cast<const void*>(Int21Hook)))
      : "bx", "cc", "memory");
  // Resident: the whole block DOS gave the program, from its prefix on.
  const std::uint16_t paragraphs = ReadFarWord(static_cast<std::uint16_t>(ProgramPrefix() - 1), 3);
  asm volatile("int $0x21" : : "a"(Function(0x31)), "d"(paragraphs));
  return 1;
}
