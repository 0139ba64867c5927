/*
 * Each helper issues DOS calls through register sets, taking a true CallDos as failure and
 * carrying the handle from ax into bx for later calls.
 */
#include "dos_files.h"

#include "host/dos/dos_calls.h"

namespace quorvane::testing::dos {

using quorvane::dos::CallDos;
using quorvane::dos::Function;
using quorvane::dos::Near;
using quorvane::dos::Registers;

bool WriteWholeFile(const char* path, const void* bytes, std::size_t count) {
  Registers create;
  create.ax = Function(0x3C);
  create.dx = Near(path);
  if (CallDos(create)) return false;
  Registers write;
  write.ax = Function(0x40);
  write.bx = create.ax;
  write.cx = static_cast<std::uint16_t>(count);
  write.dx = Near(bytes);
  // A full disk can shorten a write without an error, so ax must also equal the count.
  const bool written = !CallDos(write) && write.ax == count;
  Registers close;
  close.ax = Function(0x3E);
  close.bx = create.ax;
  // The close stands first so that a failed write cannot skip it and leak the handle.
  return !CallDos(close) && written;
}

long ReadWholeFile(const char* path, void* bytes, std::size_t capacity) {
  Registers open;
  open.ax = Function(0x3D, 0);
  open.dx = Near(path);
  if (CallDos(open)) return -1;
  Registers read;
  read.ax = Function(0x3F);
  read.bx = open.ax;
  read.cx = static_cast<std::uint16_t>(capacity);
  read.dx = Near(bytes);
  // A failed read also gives -1, while an empty file gives 0.
  const long count = CallDos(read) ? -1 : read.ax;
  Registers close;
  close.ax = Function(0x3E);
  close.bx = open.ax;
  CallDos(close);
  return count;
}

bool MakeFolder(const char* path) {
  Registers make;
  make.ax = Function(0x39);
  make.dx = Near(path);
  // A folder that already exists gives false too.
  return !CallDos(make);
}

}  // namespace quorvane::testing::dos
