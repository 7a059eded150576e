#include "launcher/GameZip.h"

#include <filesystem>

#include "content_update/FileDownloadSystem.h"
#include "content_update/HttpDownloadBasic.h"
#include "content_update/SliderData.h"
#include "content_update/UnZipThreadPool.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "launcher/GameStart.h"
#include "launcher/GameStartUIPanel.h"

using ThirdParty::DownloadSystem::DownloadFileData;
using ThirdParty::DownloadSystem::FileDownloadSystem;
using ThirdParty::DownloadSystem::SliderData;

namespace {
constexpr const char* kVersionKey = "assetMD5";
}  // namespace

void GameZip::Start(std::shared_ptr<GameStartUIPanel> gameStartUIPanel, const std::shared_ptr<::GameStart>& gameStart,
                    std::function<void()> callBack_) {
  GameStart = gameStart;
  callBack = std::move(callBack_);
  _gameStartUIPanel = std::move(gameStartUIPanel);
  streamingPath = engine::Application::streamingAssetsPath();
  LoadMd5();
}

void GameZip::AddLoad(const std::string&) {}

void GameZip::LoadMd5() {
  const std::string stored = engine::PlayerPrefs::GetString(kVersionKey, "");
  const std::string version = engine::Application::version();
  engine::Log::Info("assetMD5   Application.version" + version + "   " + stored);
  if (stored == version) {
    engine::Log::Info("not start zip");
    if (callBack) callBack();
    return;
  }
  engine::Log::Info("start zip");
  engine::Log::Info(engine::Application::persistentDataPath());
  auto gameStart = GameStart.lock();
  if (!gameStart) throw engine::MissingReferenceError("GameZip: no GameStart to run the unpacking on");
  gameStart->StartCoroutine(DowFile());
}

engine::Routine GameZip::DowFile() { return Run(shared_from_this()); }

engine::Routine GameZip::Run(std::shared_ptr<GameZip> self) {
  // Without a loading screen the start-up goes on, its messages in the log.
  const auto& panel = self->_gameStartUIPanel;
  auto showText = [&](int id) {
    if (panel) panel->ShowMassge(GameStartUIPanel::Instance()->GetLoadingText(id));
    else engine::Log::Info("unpacking: loading text " + std::to_string(id) + " (no loading screen)");
  };
  showText(7);
  const std::string dataPath = engine::Application::persistentDataPath();
  const std::string target = dataPath + "/assetBundle.zip";
  DownloadFileData request;
  request.remoteUrl = self->streamingPath + "/assetBundle.zip";
  request.localPath = target;
  auto hander = FileDownloadSystem::Instance()->DownloadFile(request);
  while (!hander->isFinish()) co_yield engine::WaitForSeconds{1};

  // A failed copy leaves an older copy in place, which may belong to another version: only
  // this start's own copy is unpacked.
  const bool copied = hander->HttpDownloadBasic &&
                      hander->HttpDownloadBasic->Result() == engine::net::WebRequestResult::Success;
  if (!copied || !std::filesystem::exists(target)) {
    if (self->callBack) self->callBack();
    co_return;
  }
  const std::string unPath = dataPath + "/Bundle";
  self->_unZipThreadPool = std::make_shared<UnZipThreadPool>();
  showText(8);
  try {
    self->_unZipThreadPool->InitUnZip(target, unPath);
  } catch (const std::exception& e) {
    // A copy that is no zip: start-up goes on, and the next start copies and unpacks again.
    engine::Log::Error(std::string("解压失败") + e.what());
    self->_unZipThreadPool->Cloas();
    if (self->callBack) self->callBack();
    co_return;
  }
  auto slider = std::make_shared<SliderData>();
  slider->maxValue = self->_unZipThreadPool->maxSize;
  slider->CcurrValue = [weakSelf = std::weak_ptr(self), weakSlider = std::weak_ptr(slider)] {
    auto zip = weakSelf.lock();
    auto source = weakSlider.lock();
    if (!zip || !source) return 0.0f;
    return source->maxValue - static_cast<float>(zip->_unZipThreadPool->CurrCount());
  };
  if (panel) panel->SetSlider(slider);
  while (!self->_unZipThreadPool->isEnd()) co_yield engine::WaitForSeconds{1};

  if (panel) panel->ClearSlider();
  showText(9);
  self->_unZipThreadPool->Cloas();
  const int failed = self->_unZipThreadPool->failCount.load();
  if (failed == 0) {
    const std::string version = engine::Application::version();
    engine::Log::Info("server assetMD5 " + version);
    engine::PlayerPrefs::SetString(kVersionKey, version);
    engine::PlayerPrefs::Save();
  } else {
    engine::Log::Error("解压失败: " + std::to_string(failed) + " entries failed; assetMD5 not written");
  }
  if (self->callBack) self->callBack();
}

void GameZip::Finish() {
  if (callBack) callBack();
}

void GameZip::Update() { FileDownloadSystem::Instance()->Update(); }
