// Whether faketime can set the clock the utility reads: it preloads a library, which only a
// dynamically linked program loads.
#pragma once

#include <elf.h>

#include <fstream>
#include <string>

#include "run_utility.h"

namespace quorvane::testing {

// Why faketime cannot reach the utility here; empty when it can. A program that is no ELF file
// (the wine wrapper of the Windows build) runs through a dynamically linked one.
inline std::string WhyTheClockCannotBeFaked() {
  if (!HaveProgram("faketime")) return "faketime is not installed";
  const std::string program = UtilityCommand().at(0);
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::string(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return "";
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
    if (segment.p_type == PT_INTERP) return "";
  }
  return program + " is linked statically: faketime's preloaded clock cannot reach it (the " +
         "debug build, linked dynamically, proves the day stamp)";
}

}  // namespace quorvane::testing
