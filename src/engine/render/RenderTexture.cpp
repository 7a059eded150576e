#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine::render {

RenderTexture::RenderTexture(const RenderTextureDescriptor& descriptor) : descriptor_(descriptor) {
  if (descriptor.width < 0 || descriptor.height < 0)
    throw std::invalid_argument("render texture size " + std::to_string(descriptor.width) + "x" +
                                std::to_string(descriptor.height) + " is negative");
  pixels_.resize(static_cast<size_t>(descriptor.width) * static_cast<size_t>(descriptor.height));
}

void RenderTexture::Fill(Color32 c) { std::fill(pixels_.begin(), pixels_.end(), c); }

size_t RenderTexture::Index(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height())
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside " +
                            std::to_string(width()) + "x" + std::to_string(height()));
  return static_cast<size_t>(y) * static_cast<size_t>(width()) + static_cast<size_t>(x);
}

}  // namespace engine::render
