// QEMUEXIT [CODE]: ends the QEMU machine that the FreeDOS tests boot, through the isa-debug-exit
// device at port F4h; QEMU then exits with status CODE * 2 + 1 (CODE 0 unless given).
#include <cstdint>

int main(int argc, char* argv[]) {
  std::uint8_t code = 0;
  if (argc > 1) {
    for (const char* digit = argv[1]; *digit >= '0' && *digit <= '9'; ++digit) {
      code = static_cast<std::uint8_t>(code * 10 + (*digit - '0'));
    }
  }
  asm volatile("outb %0, $0xf4" : : "a"(code));
  // Without the device nothing ends the machine: the program waits here rather than go on.
  for (;;) asm volatile("hlt");
}
