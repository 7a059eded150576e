#include "engine/render/ScriptableRenderContext.h"

#include "engine/Errors.h"

namespace engine::render {
namespace {

void Copy(const RenderTexture& src, RenderTexture& dst) {
  if (&src == &dst || dst.width() == 0 || dst.height() == 0) return;
  if (src.width() == 0 || src.height() == 0) return;
  // Nearest sample: a full-screen copy stretches the source over the target.
  for (int y = 0; y < dst.height(); ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * src.height() / dst.height());
    for (int x = 0; x < dst.width(); ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * src.width() / dst.width());
      dst.SetPixel(x, y, src.GetPixel(sx, sy));
    }
  }
}

}  // namespace

void ScriptableRenderContext::ExecuteCommandBuffer(const CommandBuffer& buffer) {
  for (const auto& c : buffer.commands()) {
    if (!c.source.texture || !c.dest.texture)
      throw MissingReferenceError("command buffer \"" + buffer.name + "\": copy " +
                                  (c.source.texture ? "into" : "from") + " no render texture");
    Copy(*c.source.texture, *c.dest.texture);
  }
}

}  // namespace engine::render
