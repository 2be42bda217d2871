# 32-bit ARM Linux (ARMv7, hard float) with Debian's cross compiler, run under QEMU with Debian's
# armhf C and C++ libraries (the cross compiler's own copies, under /usr/arm-linux-gnueabihf,
# make QEMU's armhf programs crash as they start a thread); the libraries it links with (zlib)
# are Debian's armhf packages too, beside the host's.
include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
queens_require_tool(arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf)
queens_require_tool(qemu-arm qemu-user)
queens_require_tool(/lib/ld-linux-armhf.so.3 "libc6:armhf (after dpkg --add-architecture armhf)")
queens_require_tool(/usr/lib/arm-linux-gnueabihf/libstdc++.so.6 "libstdc++6:armhf")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
