# Third-party assets embedded into the binaries. They are never committed: the build takes them from
# the folder named by TAVIMORO_ASSETS, or from a cache that tools/fetch-assets.sh fills from upstream.
# Size and SHA-256 are checked here, so a wrong file stops the configure step.

set(TAVIMORO_ASSET_NAMES face_model sheet_font text_font)
set(TAVIMORO_ASSET_face_model_FILE seeta_fd_frontal_v1.0.bin)
set(TAVIMORO_ASSET_face_model_SIZE 1209904)
set(TAVIMORO_ASSET_face_model_SHA256 c4619d066ed35e84d9a8e842860b0dff567aba0cbb139881075538761db3ff5d)
set(TAVIMORO_ASSET_sheet_font_FILE Fredoka_600SemiBold.ttf)
set(TAVIMORO_ASSET_sheet_font_SIZE 49900)
set(TAVIMORO_ASSET_sheet_font_SHA256 021e30b2bb317fa3618bad84289179f93c9607220cbf9a77ff3f83d7688e43a8)
set(TAVIMORO_ASSET_text_font_FILE Inter_400Regular.ttf)
set(TAVIMORO_ASSET_text_font_SIZE 342408)
set(TAVIMORO_ASSET_text_font_SHA256 a414b48aa577ef2c62ebb135341ddeef33ee26a4f5dc9f787f93c1aab08ebb50)

# The folder comes from -DTAVIMORO_ASSETS=DIR, else from the environment variable TAVIMORO_ASSETS; it is
# remembered in the cache, so a later automatic re-configure finds it without either.
set(TAVIMORO_ASSETS "" CACHE PATH "Folder holding the third-party assets (overrides the environment variable)")
if(NOT TAVIMORO_ASSETS STREQUAL "")
  get_filename_component(dir "${TAVIMORO_ASSETS}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  set(TAVIMORO_ASSET_DIR ${dir} CACHE PATH "Folder of the third-party assets" FORCE)
elseif(DEFINED ENV{TAVIMORO_ASSETS} AND NOT "$ENV{TAVIMORO_ASSETS}" STREQUAL "")
  get_filename_component(dir "$ENV{TAVIMORO_ASSETS}" ABSOLUTE)
  set(TAVIMORO_ASSET_DIR ${dir} CACHE PATH "Folder of the third-party assets" FORCE)
else()
  set(TAVIMORO_ASSET_DIR ${CMAKE_SOURCE_DIR}/.assets CACHE PATH "Folder of the third-party assets")
endif()

# embed_binary(FILE OUT_CPP HEADER NAMESPACE NAME): writes OUT_CPP defining
# std::span<const std::uint8_t> NAMESPACE::NAME() over the bytes of FILE; rewritten only when FILE changes.
function(embed_binary file out header namespace name)
  # Every configure step, also when nothing changed: an edit of FILE must bring the next build back here.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(SHA256 ${file} sum)
  set(stamp ${out}.sha256)
  set(old_sum "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old_sum)
  endif()
  if(EXISTS ${out} AND old_sum STREQUAL sum)
    return()
  endif()
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" hex "${hex}")
  get_filename_component(file_name ${file} NAME)
  file(WRITE ${out}
    "// Generated from ${file_name}; do not edit.\n"
    "#include \"${header}\"\n"
    "namespace {\nalignas(16) const unsigned char data[] = {\n${hex}};\n}\n"
    "std::span<const std::uint8_t> ${namespace}::${name}() {\n"
    "  return {reinterpret_cast<const std::uint8_t*>(data), sizeof data};\n}\n")
  file(WRITE ${stamp} ${sum})
endfunction()

set(TAVIMORO_ASSET_GEN_DIR ${CMAKE_BINARY_DIR}/generated/assets)
file(MAKE_DIRECTORY ${TAVIMORO_ASSET_GEN_DIR})
set(TAVIMORO_ASSET_SOURCES "")

foreach(name IN LISTS TAVIMORO_ASSET_NAMES)
  set(file_name ${TAVIMORO_ASSET_${name}_FILE})
  set(path ${TAVIMORO_ASSET_DIR}/${file_name})
  set(how "Set TAVIMORO_ASSETS (environment or -DTAVIMORO_ASSETS=DIR) to a folder that holds it, or run tools/fetch-assets.sh to fetch it from upstream.")
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "Asset ${file_name} is missing (looked in ${TAVIMORO_ASSET_DIR}). ${how}")
  endif()
  file(SIZE ${path} size)
  file(SHA256 ${path} sum)
  if(NOT size EQUAL TAVIMORO_ASSET_${name}_SIZE OR NOT sum STREQUAL TAVIMORO_ASSET_${name}_SHA256)
    message(FATAL_ERROR "Asset ${file_name} in ${TAVIMORO_ASSET_DIR} does not match: "
      "${size} bytes, SHA-256 ${sum}; expected ${TAVIMORO_ASSET_${name}_SIZE} bytes, "
      "SHA-256 ${TAVIMORO_ASSET_${name}_SHA256}. ${how}")
  endif()
  embed_binary(${path} ${TAVIMORO_ASSET_GEN_DIR}/${name}.cpp "tavimoro/assets.h" tavimoro::assets ${name})
  set(out ${TAVIMORO_ASSET_GEN_DIR}/${name}.cpp)
  list(APPEND TAVIMORO_ASSET_SOURCES ${out})
endforeach()
