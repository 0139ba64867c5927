// The standard streams and the screen a person sees, as the console asks for them, and the
// requests to interrupt or end the process, which are held while the files change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/host_types.h"

namespace quorvane {

class Terminal {
 public:
  // The handle that standard output or standard error is written to with WriteFile.
  virtual HostHandle StandardHandle(StandardStream stream) = 0;
  // Moves bytes until all have moved or an error comes, a full disk under a redirection being
  // code 0 with the cause; `transferred` tells how many moved in any case.
  virtual HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                              std::size_t& transferred) = 0;
  // Whether a write failed with `cause` only because its reader went away (a closed pipe):
  // nobody is left to miss the bytes.
  virtual bool IsReaderGone(int cause) = 0;
  // How this host's own text files and tools end a line: what ends the lines that scripts and
  // people read (usage, version, findings, diagnostics). The transcripts end theirs with CR LF
  // on every host, as stored logs and their readers expect.
  virtual std::string_view InterfaceLineEnd() = 0;
  // The name the program runs under, zero-terminated, where the host can tell it and a user may
  // have chosen it (a renamed copy of the Windows .exe); empty where the build's command name
  // stands.
  virtual std::string_view ProgramName() { return {}; }

  // Blanks the screen the user sees in the colours of a PC text attribute (bits 0-3
  // foreground, 4-6 background, 7 blink) and puts the cursor at the top left. Never touches
  // standard output; does nothing where there is no such screen.
  virtual void ClearScreen(std::uint8_t text_attribute) = 0;

  // Between these two calls, requests to interrupt or end the process are held back, and what
  // is written to standard output is kept instead of written, so that no stuck reader can
  // stop the process in between. At the second call the kept bytes are written, in order,
  // then the held requests take effect as they would have, after the screen is put back; a
  // request that comes while the kept bytes wait on a stuck reader takes effect at once. The
  // second call returns how writing the kept bytes failed (a short write: code 0 with the
  // cause), so that they are not taken for written.
  virtual void HoldInterruptions() = 0;
  virtual HostError ReleaseInterruptions() = 0;

  // Puts the screen's own colours back if ClearScreen changed them; called before the end.
  virtual void RestoreScreen() = 0;
  // Called last before the process ends: where the screen was set up (ClearScreen, which only
  // an upgrade calls: a check, the usage, the version and a refused command line never wait),
  // the console window belongs to this process alone and closes with it (started from Explorer),
  // and a person can see it, lets go of the folder and of every file, then says so and waits
  // for a key.
  virtual void WaitBeforeOwnWindowCloses() = 0;

 protected:
  ~Terminal() = default;
};

}  // namespace quorvane
