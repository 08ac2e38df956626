# Cross build for 64-bit Windows with the mingw-w64 toolchain (Debian: g++-mingw-w64-x86-64).
# The windows preset uses it (cmake --preset windows); by hand:
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKERNO_BUILD_TESTS=OFF
#
# The programs link statically (see the top-level CMakeLists), so they run from a bare folder and
# under wine without the GCC runtime DLLs. The window, kerno.exe, is native Win32: no Qt.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KERNO_MINGW_TRIPLET x86_64-w64-mingw32)

# The posix thread model, so std::thread, std::mutex and std::condition_variable work as they
# do on Linux; its pthread library is linked in statically with the rest.
find_program(CMAKE_C_COMPILER NAMES ${KERNO_MINGW_TRIPLET}-gcc-posix ${KERNO_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KERNO_MINGW_TRIPLET}-g++-posix ${KERNO_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KERNO_MINGW_TRIPLET}-windres REQUIRED)

# Headers, libraries and packages come from the Windows side only, never from the build
# machine; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KERNO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
