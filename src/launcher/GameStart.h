#pragma once
#include <memory>
#include <string>

#include "engine/Platform.h"
#include "engine/Scene.h"
#include "launcher/LoadType.h"

class GameStartUIPanel;
class GameZip;

// The application's entry component: sets up screen and frame rate, clears
// stale caches, starts the update coordinator and, at the end of the start-up
// path, hands over to the game module's entry type. It sits on the same
// object as the loading screen and pumps the download service every frame.
class GameStart : public engine::Component {
 public:
  std::shared_ptr<engine::ShaderVariantCollection> ShaderVariantCollection;  // required
  ::LoadType LoadType = ::LoadType::LocalAsset;
  std::string h5Url;
  bool isOpenHotFix = false;
  bool isLoadDll = false;

  // The start-up path's first step; throws engine::MissingReferenceError, before
  // anything else is set up, when ShaderVariantCollection is not set.
  void Start() override;
  // Pumps the download service.
  void Update() override;

  // The screen scale for a display density (32-bit float arithmetic).
  static float ScaleForDpi(float dpi);
  // The cache clean-up routine for one folder of the private data folder.
  void ClearResourceFolder(const std::string& folderName);

 private:
  // The continuation the update coordinator runs when its work is done.
  void OnUpdateFinished();
  // The hand-over: loads "Tevrin.Mono", creates "GameApplction" and starts it.
  // Every failure is raised to the caller; nothing is retried.
  void StartLoadGame();
  // The finish action handed to the game.
  void OnGameLoadFinished();

  std::shared_ptr<GameStartUIPanel> gameStartUIPanel;
  std::shared_ptr<GameZip> gameZip;
};
