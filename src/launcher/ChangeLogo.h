#pragma once
#include <memory>

#include "engine/Scene.h"
#include "engine/ui/Widgets.h"

// Shows the logo of the device's script: simplified where the simplified
// text table is used, traditional otherwise.
class ChangeLogo : public engine::Component {
 public:
  std::shared_ptr<engine::ui::Image> _image;
  std::shared_ptr<engine::ui::Sprite> jianti;
  std::shared_ptr<engine::ui::Sprite> fanti;

  void Start() override;
};
