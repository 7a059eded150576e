#include "launcher/UpdateCoordinator.h"

#include <filesystem>

#include "content_update/HotSyncContent.h"
#include "engine/Assembly.h"
#include "engine/Log.h"
#include "launcher/GameStart.h"

using ThirdParty::HotSyncContent;

namespace {
constexpr int kLoadingModulesText = 107;
constexpr std::string_view kFilePrefix = "file://";
}  // namespace

void UpdateCoordinator::Start(std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui,
                              std::shared_ptr<GameStart> gameStart, std::string h5Url,
                              std::function<void()> continuation) {
  ui_ = std::move(ui);
  h5Url_ = std::move(h5Url);
  continuation_ = std::move(continuation);
  gameStart->StartCoroutine(Run(shared_from_this()));
}

engine::Routine UpdateCoordinator::Run(std::shared_ptr<UpdateCoordinator> self) {
  co_yield engine::WaitForSeconds{0};
  if (HotSyncContent::isOpenDllStreamingLoad) {
    if (self->ui_) self->ui_->SetMassge(self->ui_->GetLoadingText(kLoadingModulesText));
    LoadGameModules();
  }
  auto continuation = std::move(self->continuation_);
  if (continuation) continuation();
}

std::vector<std::string> UpdateCoordinator::LoadGameModules() {
  std::vector<std::string> loaded;
  for (const auto& name : HotSyncContent::HotFixDll()) {
    // "init" and other names without the module extension are data, not modules.
    if (!name.ends_with(".dll")) continue;
    std::string address = HotSyncContent::GetDllWebRequestPath(name);
    if (!address.starts_with(kFilePrefix)) {
      engine::Log::Warning("module " + name + " is not in a local folder: " + address);
      continue;
    }
    std::string path = address.substr(kFilePrefix.size());
    if (!std::filesystem::is_regular_file(path)) continue;
    engine::Assembly::LoadFile(path);
    engine::Log::Info("loaded module " + path);
    loaded.push_back(std::move(path));
  }
  return loaded;
}
