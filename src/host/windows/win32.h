// windows.h for the Windows host's own files. Its A/W macros named like host operations are
// taken back, so that they cannot rename the operations of the host interface; the host calls
// the wide functions by name.
#pragma once

#include <windows.h>
#undef CreateFile
#undef FindFirstFile
#undef FindNextFile
