#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Assembly.h"
#include "engine/Coroutine.h"

class GameStart;
class GameStartUIPanel;
class UnZipThreadPool;

// The first-run unpacking step. When "assetMD5" differs from the application version it copies
// the packaged "/assetBundle.zip" into the private data folder through the download service,
// unpacks the copy into "/Bundle" while the loading screen's bar follows the pool, records the
// version under "assetMD5" and runs its completion. The version is recorded only when every
// entry was unpacked, so a failed or cut-short unpacking is done again at the next start.
// Hold it by std::shared_ptr: its waiting routine, run on the GameStart component, keeps it alive.
class GameZip : public engine::Object, public std::enable_shared_from_this<GameZip> {
 private:
  std::shared_ptr<UnZipThreadPool> _unZipThreadPool;
  std::optional<std::string> md5Value;

 public:
  // Weak: the component keeps its GameZip, and this must not keep the component.
  std::weak_ptr<::GameStart> GameStart;

 private:
  std::function<void()> callBack;
  std::string streamingPath;
  std::shared_ptr<GameStartUIPanel> _gameStartUIPanel;

 public:
  // Returns after the completion (versions equal) or after the routine's first step.
  // GameStartUIPanel::Instance() must be registered before.
  void Start(std::shared_ptr<GameStartUIPanel> gameStartUIPanel, const std::shared_ptr<::GameStart>& gameStart,
             std::function<void()> callBack);
  void AddLoad(const std::string& message);

 private:
  void LoadMd5();
  engine::Routine DowFile();
  static engine::Routine Run(std::shared_ptr<GameZip> self);
  void Finish();
  void Update();
};
