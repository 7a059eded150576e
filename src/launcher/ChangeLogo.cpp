#include "launcher/ChangeLogo.h"

#include "engine/Errors.h"
#include "engine/Platform.h"
#include "launcher/GameStartUIPanel.h"

void ChangeLogo::Start() {
  if (!_image) throw engine::MissingReferenceError("ChangeLogo: _image is not assigned");
  _image->sprite = GameStartUIPanel::UsesSimplifiedTable(engine::Application::systemLanguage()) ? jianti : fanti;
}
