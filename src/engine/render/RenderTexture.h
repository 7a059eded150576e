#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::render {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};

// Describes a render target; a value record, all zero by default.
struct RenderTextureDescriptor {
  int width = 0;
  int height = 0;
  int depthBufferBits = 0;
  int msaaSamples = 0;
  friend bool operator==(const RenderTextureDescriptor&, const RenderTextureDescriptor&) = default;
};

// A render target holding real pixels, row by row from y = 0.
class RenderTexture {
 public:
  explicit RenderTexture(const RenderTextureDescriptor& descriptor);
  RenderTexture(int width, int height) : RenderTexture(RenderTextureDescriptor{width, height, 0, 1}) {}

  int width() const { return descriptor_.width; }
  int height() const { return descriptor_.height; }
  const RenderTextureDescriptor& descriptor() const { return descriptor_; }

  Color32 GetPixel(int x, int y) const { return pixels_.at(Index(x, y)); }
  void SetPixel(int x, int y, Color32 c) { pixels_.at(Index(x, y)) = c; }
  void Fill(Color32 c);
  const std::vector<Color32>& pixels() const { return pixels_; }

 private:
  size_t Index(int x, int y) const;
  RenderTextureDescriptor descriptor_;
  std::vector<Color32> pixels_;
};

// A handle on a pipeline-owned target, such as a camera's colour target.
class RTHandle;

// Names a render target for commands; none when it holds no texture.
struct RenderTargetIdentifier {
  RenderTargetIdentifier() = default;
  RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : texture(std::move(t)) {}
  RenderTargetIdentifier(const std::shared_ptr<RTHandle>& handle);
  std::shared_ptr<RenderTexture> texture;
  friend bool operator==(const RenderTargetIdentifier&, const RenderTargetIdentifier&) = default;
};

class RTHandle {
 public:
  explicit RTHandle(std::shared_ptr<RenderTexture> rt) : rt_(std::move(rt)) {}
  const std::shared_ptr<RenderTexture>& rt() const { return rt_; }
  RenderTargetIdentifier nameID() const { return RenderTargetIdentifier(rt_); }

 private:
  std::shared_ptr<RenderTexture> rt_;
};

inline RenderTargetIdentifier::RenderTargetIdentifier(const std::shared_ptr<RTHandle>& handle)
    : texture(handle ? handle->rt() : nullptr) {}

}  // namespace engine::render
