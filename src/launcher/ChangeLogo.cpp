#include "launcher/ChangeLogo.h"

#include "engine/Require.h"
#include "engine/SceneFile.h"
#include "engine/Platform.h"
#include "launcher/GameStartUIPanel.h"

void ChangeLogo::Start() {
  auto& image = engine::Require(_image, "ChangeLogo: _image");
  image.sprite = GameStartUIPanel::UsesSimplifiedTable(engine::Application::systemLanguage()) ? jianti : fanti;
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::SceneFile::Register<ChangeLogo>(
    "ChangeLogo", {engine::SceneFile::Member("_image", &ChangeLogo::_image),
                   engine::SceneFile::Member("jianti", &ChangeLogo::jianti),
                   engine::SceneFile::Member("fanti", &ChangeLogo::fanti)});
}  // namespace
