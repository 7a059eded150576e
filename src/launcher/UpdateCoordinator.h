#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Coroutine.h"
#include "launcher/LoadingPopupWindow.h"

namespace engine {
class Component;
}
namespace ThirdParty::DownloadSystem {
class IDownloadUI;
}

// Brings the private "Dll" folder up to date with the resource server's signed content set,
// loads the game modules and then runs the continuation, once, on the main thread.
//
// One waiting routine on the start-up component, its stages in order: version.json -> signed
// MD5 list -> check of the private copies (failures checked again against the packaged copies
// that exist) -> free space -> download into a staging folder, each file verified and moved
// into place -> load modules -> continuation. Each stage waits a frame at a time until its
// download, group or pool is done. A failure is logged at Error as
//   update: <what> failed: <address or file>: <error text>
// then shows the pop-up window and waits for its answer: OK repeats the stage (a download only
// the files that failed), Cancel quits with kExitCancelled. Without a loading screen, messages
// go to the log and every pop-up is answered Cancel.
//
// Modules: with HotSyncContent::isOpenDllStreamingLoad off only the packaged copies of
// HotSyncContent::HotFixDll are loaded; on, a private copy verified under a configured content
// key comes first, else the packaged one.
class UpdateCoordinator {
 public:
  // Loading-screen text IDs.
  static constexpr int kTextChecking = 100;
  static constexpr int kTextVersionFailed = 101;
  static constexpr int kTextListFailed = 102;
  static constexpr int kTextCheckingFiles = 103;
  static constexpr int kTextDownloading = 104;  // "{0}/{1}" files
  static constexpr int kTextDownloadFailed = 105;
  static constexpr int kTextNoSpace = 106;  // "{0}" MB missing
  static constexpr int kTextLoading = 107;
  static constexpr int kTextUpdated = 108;
  static constexpr int kTextContentRejected = 114;  // the server's content was refused
  // Pop-up window states: the window titles the first two with texts 110 and 111.
  static constexpr int kPopNetwork = LoadingPopupWindow::kNetworkError;
  static constexpr int kPopStorage = LoadingPopupWindow::kStorageError;
  static constexpr int kPopContent = 2;  // no network or storage title: the message says it
  // Exit status after Cancel on a pop-up window.
  static constexpr int kExitCancelled = 4;

  // Most bytes a body kept in memory may have; a listed file's body may have its listed size.
  static constexpr std::int64_t kVersionLimit = 64 * 1024;           // version.json
  static constexpr std::int64_t kSignatureLimit = 4 * 1024;          // MD5List.json.sig
  static constexpr std::int64_t kListLimit = 64 * 1024 * 1024;       // MD5List.json

  // Preference holding the content version of the last content set fully in place.
  static constexpr const char* kTrustedVersionKey = "trustedContentVersion";
  // Downloads land here (under the private data folder) until verified.
  static constexpr const char* kStagingFolder = "DllDownload";

  UpdateCoordinator() = default;

  // Starts the routine on `startComponent`, whose per-frame step pumps the download service;
  // the work begins in the next frame. `ui` may be none. `h5Url` is carried for the game and
  // not used by the update. Throws engine::MissingReferenceError without a component.
  void Start(std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui,
             const std::shared_ptr<engine::Component>& startComponent, const std::string& h5Url,
             std::function<void()> continuation);

 private:
  // The update, stage by stage.
  static engine::Routine Run(std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui,
                             std::function<void()> continuation);
};
