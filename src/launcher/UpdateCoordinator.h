#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content_update/ICheckUpdate.h"
#include "launcher/LoadingPopupWindow.h"

class GameStart;
namespace ThirdParty::DownloadSystem {
class IDownloadUI;
class DownloadHander;
class DownLoadHanderGroup;
class CheckFilePool;
}  // namespace ThirdParty::DownloadSystem
namespace hirdParty::DownloadSystem {
struct MD5FileInfo;
}

// Brings the private "Dll" folder up to date with the resource server's signed content set,
// loads the game modules and then runs the continuation, once, on the main thread.
// Driven entirely by the download service's pump: it never blocks the frame.
//
// Stages with hot update on: version.json -> signed MD5 list -> check of the private copies
// (packaged copies checked again) -> free space -> download into a staging folder, verify each
// file's size and MD5, move it into place -> load modules -> continuation. A failure shows the
// pop-up window: OK retries the stage, Cancel quits with a non-zero status.
class UpdateCoordinator : public ThirdParty::DownloadSystem::ICheckUpdate,
                          public std::enable_shared_from_this<UpdateCoordinator> {
 public:
  enum class Stage { Idle, Version, List, Check, Space, Download, Load, Done, Quit };

  // Loading-screen text IDs.
  static constexpr int kTextChecking = 100;
  static constexpr int kTextVersionFailed = 101;
  static constexpr int kTextListFailed = 102;
  static constexpr int kTextCheckingFiles = 103;
  static constexpr int kTextDownloading = 104;  // "{0}/{1}" files
  static constexpr int kTextDownloadFailed = 105;
  static constexpr int kTextNoSpace = 106;  // needs {0} MB
  static constexpr int kTextLoading = 107;
  static constexpr int kTextUpdated = 108;
  // Pop-up window states: the window titles them with texts 110 and 111.
  static constexpr int kPopNetwork = LoadingPopupWindow::kNetworkError;
  static constexpr int kPopStorage = LoadingPopupWindow::kStorageError;
  // Exit status after Cancel on a pop-up window.
  static constexpr int kExitCancelled = 4;

  // Preference holding the content version of the last content set fully in place.
  static constexpr const char* kTrustedVersionKey = "trustedContentVersion";
  // Downloads land here (under the private data folder) until verified.
  static constexpr const char* kStagingFolder = "DllDownload";

  UpdateCoordinator() = default;

  // While it works, the coordinator is held by a routine on `gameStart`, so it goes with the
  // scene; without a start-up component (tests) the caller keeps it.
  void Start(std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui, std::shared_ptr<GameStart> gameStart,
             std::string h5Url, std::function<void()> continuation);

  Stage stage() const { return stage_; }

  // Pump hook while registered: runs a deferred retry, or refreshes the download message.
  void CheckUpdate() override;

 private:
  using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;
  using Handle = std::shared_ptr<ThirdParty::DownloadSystem::DownloadHander>;
  using Completion = std::function<void(const Handle&)>;

  void Begin();
  void FetchVersion();
  void OnVersion();
  void FetchList();
  void OnList();
  void CheckPrivate();
  void OnPrivateChecked();
  void CheckSpace();
  void Download(std::vector<Entry> entries);
  void OnDownloaded();
  void OnDownloadsVerified();
  void Complete();
  void LoadModules();
  void Finish();
  void Quit();

  // Runs `step`; an exception it raises is logged and shows the pop-up of `textId`, whose OK
  // runs `retry` (the step itself when none is given).
  void Run(int textId, int state, std::function<void()> step, std::function<void()> retry = {});
  // A completion that runs `step` (guarded like Run) from the next pump pass, so that no
  // download, group or pool is replaced from inside its own callback. `retry` restarts the stage.
  Completion Then(int textId, int state, std::function<void()> step, std::function<void()> retry);
  void Defer(std::function<void()> step);
  void Fail(int state, const std::string& message, std::function<void()> retry);
  void Hook(bool on);
  void StartPool(const std::string& root, const std::vector<Entry>& entries, bool checkPackaged,
                 std::function<void()> then, std::function<void()> retry);
  std::vector<Entry> Failures() const;
  std::string Text(int id) const;
  std::string BaseUrl() const;  // {AssetURL}/{platform}
  std::string DllUrl() const;   // {AssetURL}/{platform}/{assetVersion}/Dll/
  void RefreshDownloadMessage();

  std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui_;
  std::weak_ptr<GameStart> gameStart_;  // the scene owns it
  std::function<void()> continuation_;
  std::function<void()> deferredContinuation_;
  Stage stage_ = Stage::Idle;
  bool hooked_ = false;
  unsigned generation_ = 0;
  std::function<void()> deferred_;

  std::string publicKey_;  // empty: none configured, so nothing downloaded is fetched or loaded
  bool privateCopiesTrusted_ = false;
  std::int64_t contentVersion_ = 0;
  std::vector<Entry> entries_;          // the accepted list
  std::vector<Entry> pending_;          // still to be fetched
  std::vector<Entry> verifying_;        // downloaded, being hashed
  std::vector<Entry> failedDownloads_;  // not downloaded, or of the wrong size
  Handle versionHandle_, listHandle_, signatureHandle_;
  std::vector<Handle> downloads_;
  std::shared_ptr<ThirdParty::DownloadSystem::DownLoadHanderGroup> group_;
  std::shared_ptr<ThirdParty::DownloadSystem::CheckFilePool> pool_;
};
