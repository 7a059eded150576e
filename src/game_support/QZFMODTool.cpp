#include "game_support/QZFMODTool.h"

namespace ThirdParty::FMOD {

const std::shared_ptr<QZFMODTool>& QZFMODTool::Instance() {
  if (!_instance) _instance = std::make_shared<QZFMODTool>();
  return _instance;
}

}  // namespace ThirdParty::FMOD
