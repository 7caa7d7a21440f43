# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so std::thread works).
# The libraries come from tools/deps/build.sh mingw: pass its folder as TAVIMORO_DEPS_PREFIX (a cache
# variable or the environment variable of that name).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TAVIMORO_DEPS_PREFIX AND DEFINED ENV{TAVIMORO_DEPS_PREFIX})
  set(TAVIMORO_DEPS_PREFIX $ENV{TAVIMORO_DEPS_PREFIX})
endif()
# try_compile projects see the toolchain file again, but not the cache: hand the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVIMORO_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
if(TAVIMORO_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TAVIMORO_DEPS_PREFIX})
  # pkg-config reads the prefix's files only, never the build machine's, and links statically.
  set(ENV{PKG_CONFIG_LIBDIR} ${TAVIMORO_DEPS_PREFIX}/lib/pkgconfig:/usr/${MINGW_TRIPLE}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(PKG_CONFIG_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/pkg-config-static CACHE FILEPATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained file per program: the compiler's own runtime is linked in too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The sysroot has zlib as an import library too; a static program takes the archive.
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${MINGW_TRIPLE}/include CACHE PATH "")
