# The Windows build (cmake/mingw-w64.cmake with the libraries of tools/deps/build.sh mingw): every
# program is one file that needs no DLL beyond Windows' own, and the tests run through Wine.

# Wide-character Windows calls by default; windows.h without its min and max macros.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# spng.h declares its functions as DLL imports unless told the library is static; the tests that write
# PNG fixtures include it without linking spng through its package.
add_compile_definitions(SPNG_STATIC)
# The same rounding as the Linux build: SSE2 arithmetic, no contraction where the targets ask for none.
add_link_options(-static -static-libgcc -static-libstdc++)

# Libraries are found as archives: MinGW's import libraries carry the same .a ending, while a library
# that also comes as a DLL (zlib in the sysroot) has its import library as .dll.a, never wanted here.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The static libraries' own link needs that their CMake files leave out.
set(TAVIMORO_WINDOWS_SYSTEM_LIBS ws2_32 psapi shlwapi ole32 oleaut32 uuid shell32 user32 gdi32 advapi32
  comdlg32 winmm imm32 version setupapi)

# Tests run under Wine in a prefix of the build folder, so they never touch the user's own.
find_program(TAVIMORO_WINE wine)
if(CMAKE_CROSSCOMPILING AND TAVIMORO_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run.sh)
endif()

# Exiv2's package names zlib's target without looking for it.
find_package(ZLIB REQUIRED)

# Test files left out of the Windows build, each for the Linux facility it exercises; the behaviour
# they cover is the same code on both systems unless said otherwise.
set(TAVIMORO_LINUX_ONLY_TESTS
  # fork and setrlimit (a full disk), symbolic links, FIFOs, device nodes and the umask
  core/tests/durable_write_test.cpp
  # fork with an address-space limit (RLIMIT_AS) around the sheet's memory use
  core/tests/sheet_memory_test.cpp
  # the PDF and JPEG checked with Linux programs (qpdf, pdftoppm, djpeg) through popen
  core/tests/sheet_tools_test.cpp
  # a writer killed mid-write with fork and kill
  desktop/tests/storage_settings_durability_test.cpp
)
