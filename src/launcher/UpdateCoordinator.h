#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content_update/IDownloadUI.h"
#include "engine/Coroutine.h"

class GameStart;

// Brings the game modules up to date, then runs the start-up continuation.
// This form does no hot update: with HotSyncContent::isOpenDllStreamingLoad on
// it loads the modules of HotSyncContent::HotFixDll that exist (private "Dll"
// copy first, then the packaged "Dll" folder) in list order.
class UpdateCoordinator : public std::enable_shared_from_this<UpdateCoordinator> {
 public:
  // The work runs as a routine on gameStart, from the frame after the start
  // step; the routine keeps the coordinator alive. The continuation runs once,
  // on the main thread; a module that fails to load ends the routine with that
  // error and the continuation does not run.
  void Start(std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui, std::shared_ptr<GameStart> gameStart,
             std::string h5Url, std::function<void()> continuation);

  // Loads the listed modules that exist; returns the paths loaded.
  static std::vector<std::string> LoadGameModules();

 private:
  static engine::Routine Run(std::shared_ptr<UpdateCoordinator> self);

  std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui_;
  std::string h5Url_;
  std::function<void()> continuation_;
};
