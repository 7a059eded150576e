#pragma once
#include <functional>
#include <memory>
#include <string>

#include "launcher/LoadType.h"

class GameStartUIPanel;

// The entry contract of the game module: its entry type implements it and
// derives from engine::Object as well, so the hand-over can create it by name.
class IGameStart {
 public:
  virtual ~IGameStart();
  virtual void StartGame(::LoadType LoadType, std::string h5Url, std::shared_ptr<GameStartUIPanel> gameStartUIPanel,
                         std::function<void()> LoadFinish) = 0;
};
