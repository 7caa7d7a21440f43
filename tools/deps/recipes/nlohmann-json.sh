# nlohmann-json: headers and its CMake package files only.
build_nlohmann_json() {
  cmake_build "$1" -DJSON_BuildTests=OFF -DJSON_Install=ON -DJSON_MultipleHeaders=OFF
}
