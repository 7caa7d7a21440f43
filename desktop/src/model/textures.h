#pragma once
// GUI textures, owned like any other resource: a Texture releases its image on the graphics card when
// it goes. The store behind it is the window's (OpenGL) or a test's.
#include <cstdint>
#include <span>
#include <utility>

#include "tavimoro/image.h"

namespace tavimoro {

// The value the GUI toolkit draws with (an ImTextureID); 0 is none.
using TextureId = std::uintptr_t;

class TextureStore {
 public:
  virtual ~TextureStore() = default;
  // RGB images are shown fully opaque.
  virtual TextureId create(const RgbImage& image) = 0;
  virtual TextureId create_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) = 0;
  // Same id, new pixels and possibly a new size.
  virtual void replace(TextureId id, const RgbImage& image) = 0;
  virtual void release(TextureId id) = 0;
};

class Texture {
 public:
  Texture() = default;
  Texture(TextureStore& store, TextureId id, std::uint32_t width, std::uint32_t height)
      : store_(&store), id_(id), width_(width), height_(height) {}
  Texture(Texture&& other) noexcept { *this = std::move(other); }
  Texture& operator=(Texture&& other) noexcept {
    if (this != &other) {
      reset();
      store_ = std::exchange(other.store_, nullptr);
      id_ = std::exchange(other.id_, 0);
      width_ = other.width_;
      height_ = other.height_;
    }
    return *this;
  }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture() { reset(); }

  // A new texture the first time, the same one with new pixels afterwards.
  void upload(TextureStore& store, const RgbImage& image) {
    if (id_ != 0 && store_ == &store) {
      store.replace(id_, image);
    } else {
      reset();
      store_ = &store;
      id_ = store.create(image);
    }
    width_ = image.width;
    height_ = image.height;
  }

  void reset() {
    if (store_ != nullptr && id_ != 0) store_->release(id_);
    store_ = nullptr;
    id_ = 0;
  }

  TextureId id() const { return id_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  TextureStore* store_ = nullptr;
  TextureId id_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace tavimoro
