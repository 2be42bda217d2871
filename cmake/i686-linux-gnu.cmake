# 32-bit x86 Linux with Debian's cross compiler, for any processor from the i686 on. Its
# programs run natively on an x86-64 kernel, with Debian's i386 C and C++ libraries; the
# libraries it links with (zlib) are Debian's i386 packages, beside the host's.
include(${CMAKE_CURRENT_LIST_DIR}/require_tool.cmake)
queens_require_tool(i686-linux-gnu-g++ g++-i686-linux-gnu)
queens_require_tool(/lib/ld-linux.so.2 "libc6:i386 (after dpkg --add-architecture i386)")
queens_require_tool(/usr/lib/i386-linux-gnu/libstdc++.so.6 "libstdc++6:i386")
queens_require_tool(qemu-i386 qemu-user)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
