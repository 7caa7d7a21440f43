# Debian ships Dear ImGui as a shared library; for a static program its sources are compiled into the
# program itself, so they go to share/imgui with the backends, the headers to include/imgui.
build_imgui() {
  local src=$1
  mkdir -p "$PREFIX/include/imgui" "$PREFIX/share/imgui/backends"
  cp "$src"/imgui*.h "$src"/imconfig.h "$src"/imstb_*.h "$PREFIX/include/imgui/"
  cp "$src"/imgui.cpp "$src"/imgui_draw.cpp "$src"/imgui_tables.cpp "$src"/imgui_widgets.cpp \
    "$src"/imgui_demo.cpp "$PREFIX/share/imgui/"
  cp "$src"/backends/imgui_impl_sdl.* "$src"/backends/imgui_impl_opengl3* "$PREFIX/share/imgui/backends/"
  cp "$src"/backends/imgui_impl_sdl.h "$src"/backends/imgui_impl_opengl3.h "$PREFIX/include/imgui/"
}
