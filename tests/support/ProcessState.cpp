#include "support/ProcessState.h"

#include <functional>
#include <vector>

#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "engine/ProcessState.h"
#include "game_support/InterceptGamePass.h"
#include "game_support/QZFMODTool.h"
#include "content_update/ContentSet.h"

namespace testing_support {
namespace {

using ThirdParty::HotSyncContent;
using ThirdParty::DownloadSystem::FileDownloadSystem;
using ThirdParty::FMOD::QZFMODTool;
using Tevrin::Mono::Test::InterceptGamePass;

// Copies the setting's value now, so that the restore needs no second list of defaults.
template <class T>
void Keep(std::vector<std::function<void()>>& out, T& setting) {
  out.push_back([&setting, start = setting] { setting = start; });
}

// Taken on the first reset, before the first test has changed anything.
const std::vector<std::function<void()>>& Restores() {
  static const std::vector<std::function<void()>> restores = [] {
    std::vector<std::function<void()>> r;
    Keep(r, HotSyncContent::AssetURL);
    Keep(r, HotSyncContent::Currversion);
    Keep(r, HotSyncContent::isOpenHotFix);
    Keep(r, HotSyncContent::isOpenDllStreamingLoad);
    Keep(r, HotSyncContent::assetsVer);
    Keep(r, HotSyncContent::VersionInfo);
    Keep(r, HotSyncContent::loadType);
    Keep(r, HotSyncContent::platform);
    Keep(r, HotSyncContent::DownloadUI);
    Keep(r, ContentSet::publicKeyPath);
    Keep(r, InterceptGamePass::isIntercept);
    Keep(r, InterceptGamePass::RenderTexture);
    Keep(r, InterceptGamePass::_finish);
    Keep(r, InterceptGamePass::count);
    Keep(r, InterceptGamePass::OnExecuteCallBack);
    Keep(r, QZFMODTool::_instance);
    return r;
  }();
  return restores;
}

}  // namespace

void ResetProcessState() {
  const auto& restores = Restores();
  // The download service first: its downloads may still call back into the settings.
  FileDownloadSystem::ResetInstanceForTesting();
  for (const auto& restore : restores) restore();
  engine::ResetProcessStateForTests();
}

}  // namespace testing_support
