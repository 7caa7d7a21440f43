#include "window/gl_textures.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace tavimoro {

GlTextureStore::GlTextureStore() {
  // Beyond OpenGL 1.1 every function comes through the context; without it, no mipmaps.
  generate_mipmap_ = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glGenerateMipmap"));
}

TextureId GlTextureStore::create(const RgbImage& image) {
  GLuint name = 0;
  glGenTextures(1, &name);
  upload(name, image.width, image.height, GL_RGB, image.pixels.data());
  return name;
}

TextureId GlTextureStore::create_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  GLuint name = 0;
  glGenTextures(1, &name);
  upload(name, width, height, GL_RGBA, rgba.data());
  return name;
}

void GlTextureStore::replace(TextureId id, const RgbImage& image) {
  upload(id, image.width, image.height, GL_RGB, image.pixels.data());
}

void GlTextureStore::release(TextureId id) {
  const auto name = static_cast<GLuint>(id);
  glDeleteTextures(1, &name);
}

void GlTextureStore::upload(TextureId id, std::uint32_t width, std::uint32_t height, unsigned format,
                            const std::uint8_t* pixels) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, generate_mipmap_ ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows of an RGB image are packed: a width that is not a multiple of four has no row padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // An RGB image becomes RGBA with full opacity on the card.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, format,
               GL_UNSIGNED_BYTE, pixels);
  if (generate_mipmap_) generate_mipmap_(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

}  // namespace tavimoro
