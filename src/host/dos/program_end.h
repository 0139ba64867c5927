// The program's end on DOS (exit): what the program took over from DOS is put back before DOS's
// terminate (function 4Ch) hands the status to the shell as ERRORLEVEL, and the part of the host
// that took it says how.
#pragma once

namespace quorvane::dos {

// `put_back` runs at every end of the program from now on, before DOS's terminate.
void PutBackAtTheEnd(void (*put_back)());

}  // namespace quorvane::dos
