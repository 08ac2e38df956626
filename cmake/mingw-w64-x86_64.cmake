# Cross build for 64-bit Windows with the mingw-w64 toolchain (Debian: g++-mingw-w64-x86-64).
# The windows preset uses it (cmake --preset windows); by hand:
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKERNO_BUILD_GUI=OFF -DKERNO_BUILD_TESTS=OFF
#
# The programs link statically (see the top-level CMakeLists), so they run from a bare folder and
# under wine without the GCC runtime DLLs.
#
# A Windows build of the window needs a Qt 6 built for this same toolchain: pass its prefix as
# -DKERNO_WINDOWS_QT_PREFIX=/path/to/qt6-mingw and configure with -DKERNO_BUILD_GUI=ON.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KERNO_MINGW_TRIPLET x86_64-w64-mingw32)

# The posix thread model, so std::thread, std::mutex and std::condition_variable work as they
# do on Linux; its pthread library is linked in statically with the rest.
find_program(CMAKE_C_COMPILER NAMES ${KERNO_MINGW_TRIPLET}-gcc-posix ${KERNO_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KERNO_MINGW_TRIPLET}-g++-posix ${KERNO_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KERNO_MINGW_TRIPLET}-windres REQUIRED)

# Headers, libraries and packages come from the Windows side only, never from the build
# machine (a host Qt found here would be a Linux one); programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KERNO_MINGW_TRIPLET})
if(KERNO_WINDOWS_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KERNO_WINDOWS_QT_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${KERNO_WINDOWS_QT_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KERNO_WINDOWS_QT_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
