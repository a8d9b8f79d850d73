# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, so std::thread and std::mutex work as on Linux). The
# libraries come from the sysroot that platform/windows/build makes from
# Debian's source packages; HARMOA_SYSROOT names it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(HARMOA_SYSROOT "$ENV{HARMOA_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${HARMOA_SYSROOT}" /usr/x86_64-w64-mingw32)
set(CMAKE_PREFIX_PATH "${HARMOA_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the sysroot's .pc files, never the machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${HARMOA_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
