# Builds the DOS program: 16-bit real-mode code for a 386 or later, from Debian's g++ (with
# g++-multilib for the 32-bit configuration of the C++ headers), linked by ld into an .EXE file.
# Nothing of a C library or of the compiler's runtime is linked in: the program brings its own
# start-up and the few memory functions the compiler calls.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(QUORVANE_HOST dos)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_LINKER ld)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -Os keeps the code inside its 64 KiB segment, and so do inlining only what is smaller inline
# than called (every other call costs a few bytes where a copy of the callee costs many, and the
# program spends its time waiting for the disk) and passing the first three arguments in
# registers, which saves their pushes at every call (the start-up and the interrupt handlers
# call only functions without arguments, and nothing else is linked in); statics need no
# thread-safe guards, as DOS runs one thread; and a 4-byte stack alignment is all that 16-bit
# code gains from. Small structures come back in registers, as every host and service call
# returns its error, where the caller would otherwise pass an area for it. An object defined
# inline in a header, of which several files hold a copy, is an ordinary weak symbol: ld, making
# the flat image, resolves a reference to a "unique" one from a file whose copy it drops to 0.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -mpreferred-stack-boundary=2 -fno-gnu-unique")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -fno-inline-small-functions -fno-inline-functions-called-once -mregparm=3 \
-freg-struct-return")
set(CMAKE_ASM_FLAGS_INIT "-m16")

# ld alone links: the linker script puts the start-up first and makes the .EXE image, and
# the archives are searched as one group, since the host and the shared code call each other.
set(QUORVANE_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../src/host/dos/exe.ld)
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> -m elf_i386 --gc-sections -T ${QUORVANE_DOS_LINKER_SCRIPT} \
-Map=<TARGET>.map <LINK_FLAGS> <OBJECTS> --start-group <LINK_LIBRARIES> --end-group -o <TARGET>")
