#pragma once
#include <memory>

#include "game_support/IFMODTool.h"

namespace ThirdParty::FMOD {

// Process-wide holder of the game's audio tool. The game code installs its
// tool in iFMODTool before it fires events; the holder does not check it.
class QZFMODTool {
 public:
  static inline std::shared_ptr<QZFMODTool> _instance;
  std::shared_ptr<IFMODTool> iFMODTool;

  // Made on first use, without a lock: the first use is on the main thread.
  static const std::shared_ptr<QZFMODTool>& Instance();
};

}  // namespace ThirdParty::FMOD
