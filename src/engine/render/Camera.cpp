#include "engine/render/Camera.h"

#include "engine/Platform.h"

namespace engine::render {

bool Camera::CompareTag(const std::string& tag) const {
  auto owner = gameObject();
  return owner && owner->tag == tag;
}

RenderTextureDescriptor Camera::targetDescriptor() const {
  return RenderTextureDescriptor{Screen::width(), Screen::height(), 24, 1};
}

}  // namespace engine::render
