/*
 * Answers tag tests through the camera's owning object, describes a target of the current screen
 * size, and registers two camera fields with SceneFile.
 */
#include "engine/render/Camera.h"

#include "engine/Platform.h"
#include "engine/SceneFile.h"

namespace engine::render {

bool Camera::CompareTag(const std::string& tag) const {
  // Without an owner no tag matches, not even an empty one.
  auto owner = gameObject();
  return owner && owner->tag == tag;
}

RenderTextureDescriptor Camera::targetDescriptor() const {
  return RenderTextureDescriptor{Screen::width(), Screen::height(), 24, 1};
}

}  // namespace engine::render

namespace engine::render {
namespace {
using SF = SceneFile;
[[maybe_unused]] const bool kRegistered = SF::Register<Camera>(
    "Camera", {SF::Member("cameraType", &Camera::cameraType), SF::Member("cameraStack", &Camera::cameraStack)});
}  // namespace
}  // namespace engine::render
