# Cross-compiling the ARM64 Windows module with clang and lld. Debian has no mingw-w64 toolchain for
# ARM64, only its headers (mingw-w64-common); the C++ headers are those of the x64 toolchain (the same
# LLP64 ABI), and the import libraries come from the project's own .def files (llvm-dlltool).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(CA_TARGET aarch64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${CA_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${CA_TARGET})
# Debian's llvm package links llvm-dlltool and llvm-rc into /usr/bin, but not llvm-windres.
find_program(CMAKE_RC_COMPILER NAMES llvm-windres llvm-windres-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
set(CMAKE_RC_FLAGS_INIT "--target=${CA_TARGET}")
set(CMAKE_DLLTOOL llvm-dlltool)
set(CA_CXX_HEADERS /usr/lib/gcc/x86_64-w64-mingw32/12-win32/include/c++)
set(CMAKE_C_FLAGS_INIT "-isystem /usr/share/mingw-w64/include")
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc++ -isystem ${CA_CXX_HEADERS} -isystem ${CA_CXX_HEADERS}/x86_64-w64-mingw32 -isystem /usr/share/mingw-w64/include")
# No C runtime start files exist for this target: every binary brings its own entry point.
# The C++ flags reach the link line too, where -nostdinc++ has nothing to do.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wno-unused-command-line-argument")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wno-unused-command-line-argument")
# Nor the usual system libraries: each binary names its own import libraries.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C binary")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ binary")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
