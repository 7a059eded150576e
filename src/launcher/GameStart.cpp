#include "launcher/GameStart.h"

#include <algorithm>

#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "engine/Analytics.h"
#include "engine/Assembly.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFile.h"
#include "launcher/CacheCleaner.h"
#include "launcher/GameStartUIPanel.h"
#include "launcher/GameZip.h"
#include "launcher/IGameStart.h"
#include "launcher/UpdateCoordinator.h"

using ThirdParty::HotSyncContent;

namespace {
constexpr const char* kGameAssembly = "Tevrin.Mono";
constexpr const char* kEntryType = "GameApplction";
}  // namespace

float GameStart::ScaleForDpi(float dpi) {
  float t = (dpi / 160.0f - 1.0f) / 1.75f;
  t = std::min(t, 1.0f);
  t = std::max(t, 0.0f);
  return 1.0f + -0.3f * t;
}

void GameStart::Start() {
  const float scale = ScaleForDpi(engine::Screen::dpi());
  // Float products: 1080 * 0.7f must come out as 756, not 755.
  const float w = static_cast<float>(engine::Screen::width()) * scale;
  const float h = static_cast<float>(engine::Screen::height()) * scale;
  engine::Screen::SetResolution(static_cast<int>(w), static_cast<int>(h), true);
  engine::QualitySettings::setVSyncCount(0);
  engine::Application::setTargetFrameRate(60);

  if (!ShaderVariantCollection) throw engine::MissingReferenceError("GameStart: ShaderVariantCollection is not set");
  ShaderVariantCollection->WarmUp();

  gameStartUIPanel = GetComponent<GameStartUIPanel>();
  engine::Log::Info("2");
  HotSyncContent::isOpenDllStreamingLoad = isLoadDll;
  HotSyncContent::isOpenHotFix = isOpenHotFix;

  const std::string version = engine::Application::version();
  const std::string stored = engine::PlayerPrefs::GetString("assetMD5", "");
  engine::Log::Info("清除资源文件夹" + version + "   " + stored);
  if (stored != version) {
    ClearResourceFolder("Dll");
    ClearResourceFolder("Bundle");
  }

  auto self = std::static_pointer_cast<GameStart>(shared_from_this());
  UpdateCoordinator().Start(gameStartUIPanel, self, h5Url, [weak = std::weak_ptr(self)] {
    if (auto gs = weak.lock()) gs->OnUpdateFinished();
  });
  engine::Analytics::LogEvent("EnterGame");
}

void GameStart::Update() { ThirdParty::DownloadSystem::FileDownloadSystem::Instance()->Update(); }

void GameStart::ClearResourceFolder(const std::string& folderName) { CacheCleaner::Clean(folderName); }

void GameStart::OnUpdateFinished() {
  auto self = std::static_pointer_cast<GameStart>(shared_from_this());
  gameZip = std::make_shared<GameZip>();
  gameZip->Start(gameStartUIPanel, self, [weak = std::weak_ptr(self)] {
    if (auto gs = weak.lock()) gs->StartLoadGame();
  });
}

void GameStart::StartLoadGame() {
  auto assembly = engine::Assembly::Load(kGameAssembly);
  engine::Log::Info("assembly" + assembly->FullName());
  const engine::Type* type = assembly->GetType(kEntryType);
  engine::Log::Info("assembly——type" + (type ? type->FullName() : std::string()));
  if (!type)
    throw engine::MissingReferenceError(std::string("assembly ") + kGameAssembly + " has no type " + kEntryType);
  std::shared_ptr<engine::Object> instance = type->CreateInstance();
  if (!instance)
    throw engine::MissingReferenceError(std::string("type ") + kEntryType + " could not be created");
  std::function<void()> finish = [weak = std::weak_ptr(std::static_pointer_cast<GameStart>(shared_from_this()))] {
    if (auto gs = weak.lock()) gs->OnGameLoadFinished();
  };
  auto game = std::dynamic_pointer_cast<IGameStart>(instance);
  if (!game) throw engine::MissingReferenceError(std::string("type ") + kEntryType + " does not implement IGameStart");
  game->StartGame(LoadType, h5Url, gameStartUIPanel, std::move(finish));
}

void GameStart::OnGameLoadFinished() {
  engine::Log::Info("game loaded; the start-up path is done");
  engine::Application::Quit(0);
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::SceneFile::Register<GameStart>(
    "GameStart", {engine::SceneFile::Member("ShaderVariantCollection", &GameStart::ShaderVariantCollection),
                  engine::SceneFile::Member("LoadType", &GameStart::LoadType),
                  engine::SceneFile::Member("h5Url", &GameStart::h5Url),
                  engine::SceneFile::Member("isOpenHotFix", &GameStart::isOpenHotFix),
                  engine::SceneFile::Member("isLoadDll", &GameStart::isLoadDll)});
}  // namespace
