#pragma once
#include <memory>
#include <vector>

#include "engine/Scene.h"
#include "engine/render/RenderTexture.h"

namespace engine::render {

// Kinds of camera, numbered as the platform numbers them.
enum class CameraType : int { Game = 1, SceneView = 2, Preview = 4, VR = 8, Reflection = 16 };

// A camera on a scene object (whose tag names it). Its drawing here is a fill
// of its background colour over a target of the screen's size.
class Camera : public Component {
 public:
  CameraType cameraType = CameraType::Game;
  Color32 backgroundColor{0, 0, 0, 255};
  // Overlay cameras drawn after this one, in order, as one camera stack.
  std::vector<std::shared_ptr<Camera>> cameraStack;

  bool CompareTag(const std::string& tag) const;
  RenderTextureDescriptor targetDescriptor() const;
};

}  // namespace engine::render
