# The Windows build (cmake/mingw-w64.cmake with the libraries of tools/deps/build.sh mingw): every
# program is one file that needs no DLL beyond Windows' own, and the tests run through Wine.

# tools/deps/build.sh makes a new folder whenever a library's version or recipe changes. What was found
# in the folder before stays in the cache (pkg-config's results are not even looked up again) and would
# still be compiled against and linked: on a change of folder, all of it is looked up afresh.
# A build folder made before this rule has no record of its folder: an entry pointing into another
# folder beside the current one in the cache is as stale.
get_filename_component(deps_parent "${TAVIMORO_DEPS_PREFIX}" DIRECTORY)
get_property(entries DIRECTORY PROPERTY CACHE_VARIABLES)
set(stale "")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "TAVIMORO_DEPS_PREFIX" OR entry STREQUAL "TAVIMORO_DEPS_PREFIX_SEEN")
    continue()
  endif()
  get_property(value CACHE ${entry} PROPERTY VALUE)
  string(FIND "${value}" "${TAVIMORO_DEPS_PREFIX}/" current)
  string(FIND "${value}" "${deps_parent}/" beside)
  set(old -1)
  if(TAVIMORO_DEPS_PREFIX_SEEN AND NOT TAVIMORO_DEPS_PREFIX_SEEN STREQUAL TAVIMORO_DEPS_PREFIX)
    string(FIND "${value}" "${TAVIMORO_DEPS_PREFIX_SEEN}" old)
  endif()
  if(old GREATER_EQUAL 0 OR (beside GREATER_EQUAL 0 AND current LESS 0))
    list(APPEND stale ${entry})
  endif()
endforeach()
if(stale)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^__pkg_config_checked_")
      list(APPEND stale ${entry})
    endif()
  endforeach()
  foreach(entry IN LISTS stale)
    unset(${entry} CACHE)
  endforeach()
  message(STATUS "Libraries looked up again in ${TAVIMORO_DEPS_PREFIX}: the cache named another folder")
endif()
set(TAVIMORO_DEPS_PREFIX_SEEN "${TAVIMORO_DEPS_PREFIX}" CACHE INTERNAL "The folder the libraries were looked up in")

# Wide-character Windows calls by default; windows.h without its min and max macros.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# spng.h declares its functions as DLL imports unless told the library is static; the tests that write
# PNG fixtures include it without linking spng through its package.
add_compile_definitions(SPNG_STATIC)
# The same rounding as the Linux build: SSE2 arithmetic, no contraction where the targets ask for none.
add_link_options(-static -static-libgcc -static-libstdc++)
# A release program carries no debug information: the installer takes it as it is.
add_link_options($<$<CONFIG:Release>:-s>)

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
  # fork with an address-space limit around the decoders' memory use
  core/tests/photo_load_memory_test.cpp
  # the program's shared libraries read from its ELF file
  desktop/tests/app_licenses_test.cpp
  # a batch stopped by SIGINT and SIGTERM
  cli/tests/interrupt_test.cpp
)

# ---- resources ----
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TAVIMORO_WINDOWS_PACKAGING ${CMAKE_SOURCE_DIR}/desktop/packaging/windows)
set(generated_resources ${CMAKE_BINARY_DIR}/generated/windows)
file(MAKE_DIRECTORY ${generated_resources})

# The manifest goes into every program, the tests too, so they run as the programs do (UTF-8 as the
# code page, long paths): compiled once here and linked into each as an object file.
set(TAVIMORO_MANIFEST_OBJECT ${generated_resources}/manifest.o)
execute_process(COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${TAVIMORO_WINDOWS_PACKAGING}
    ${TAVIMORO_WINDOWS_PACKAGING}/manifest.rc ${TAVIMORO_MANIFEST_OBJECT}
  RESULT_VARIABLE manifest_result ERROR_VARIABLE manifest_error)
if(NOT manifest_result EQUAL 0)
  message(FATAL_ERROR "Compiling the application manifest failed: ${manifest_error}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVIMORO_WINDOWS_PACKAGING}/manifest.rc
  ${TAVIMORO_WINDOWS_PACKAGING}/tavimoro.manifest)
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " \"${TAVIMORO_MANIFEST_OBJECT}\"")

# The program icon: the window icon's drawing at the sizes Explorer asks for.
set(TAVIMORO_ICON ${generated_resources}/tavimoro.ico)
set(icon_sources ${CMAKE_SOURCE_DIR}/desktop/assets/icon256.png ${CMAKE_SOURCE_DIR}/desktop/assets/icon128.png
  ${CMAKE_SOURCE_DIR}/desktop/assets/icon64.png)
execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/png_to_ico.py ${TAVIMORO_ICON} ${icon_sources}
  RESULT_VARIABLE icon_result)
if(NOT icon_result EQUAL 0)
  message(FATAL_ERROR "Making ${TAVIMORO_ICON} failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon_sources})

# tavimoro_windows_resources(TARGET DESCRIPTION): the icon and the version information of a program.
function(tavimoro_windows_resources target description)
  set(RC_FILE_NAME ${target}.exe)
  set(RC_DESCRIPTION "${description}")
  set(RC_ICON ${TAVIMORO_ICON})
  configure_file(${TAVIMORO_WINDOWS_PACKAGING}/program.rc.in ${generated_resources}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${generated_resources}/${target}.rc)
endfunction()
