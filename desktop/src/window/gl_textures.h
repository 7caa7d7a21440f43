#pragma once
#include "model/textures.h"

namespace tavimoro {

// Textures on the graphics card of the current OpenGL context, mipmapped so that a photo shown far
// below its size stays smooth.
class GlTextureStore final : public TextureStore {
 public:
  GlTextureStore();
  TextureId create(const RgbImage& image) override;
  TextureId create_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override;
  void replace(TextureId id, const RgbImage& image) override;
  void release(TextureId id) override;

 private:
  void upload(TextureId id, std::uint32_t width, std::uint32_t height, unsigned format, const std::uint8_t* pixels);
  void (*generate_mipmap_)(unsigned target) = nullptr;
};

}  // namespace tavimoro
