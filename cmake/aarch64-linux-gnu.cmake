# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the target's libraries
# come from multiarch (/usr/lib/aarch64-linux-gnu) and its programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
# Headless and terminal displays only: no SDL2 or X11 for the target.
set(WINDOW OFF CACHE BOOL "")
