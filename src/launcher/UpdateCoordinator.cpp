#include "launcher/UpdateCoordinator.h"

#include <charconv>
#include <deque>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "content_update/AssetMD5Info.h"
#include "content_update/CheckFilePool.h"
#include "content_update/ContentSet.h"
#include "content_update/DownLoadHanderGroup.h"
#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "content_update/IDownloadUI.h"
#include "content_update/SliderData.h"
#include "engine/Assembly.h"
#include "engine/Coroutine.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/StorageSpace.h"
#include "engine/net/Url.h"
#include "launcher/GameStart.h"

namespace fs = std::filesystem;
using ThirdParty::HotSyncContent;
using namespace ThirdParty::DownloadSystem;
using hirdParty::DownloadSystem::AssetMD5Info;

namespace {

using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;

// Accepted lists have a name on every entry.
std::string NameOf(const Entry& e) { return e->fileName.value_or(""); }

// File names become part of a URL: everything but unreserved characters and "/" is escaped.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string PrivateFolder(const char* name) { return engine::Application::persistentDataPath() + "/" + name + "/"; }

std::string PackagedDllFolder() { return HotSyncContent::Join(HotSyncContent::RootStreamingURL(), "Dll/"); }

std::string AsAddress(const std::string& path) {
  return path.find("://") != std::string::npos ? path : "file://" + path;
}

std::int64_t TrustedVersion() {
  auto text = engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey, "0");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    engine::Log::Error("update: ignoring a damaged trusted content version: " + text);
    return 0;
  }
  return value;
}

std::uint64_t TotalSize(const std::vector<Entry>& entries) {
  std::uint64_t total = 0;
  for (const auto& e : entries) total += static_cast<std::uint64_t>(e->size);
  return total;
}

// Removes a file (or whatever else sits in its place) of the private data folder; links are
// removed as links.
void RemoveLocal(const std::string& path, const char* why) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  fs::remove_all(path);
  engine::Log::Info(std::string("update: removed ") + path + " (" + why + ")");
}

// Owns the coordinator on the start-up component while it works; the scene owns the component.
engine::Routine Hold(std::shared_ptr<UpdateCoordinator> self) {
  while (self->stage() != UpdateCoordinator::Stage::Done && self->stage() != UpdateCoordinator::Stage::Quit)
    co_yield engine::WaitForSeconds{0};
}

engine::Routine RunContinuation(std::function<void()> continuation) {
  co_yield engine::WaitForSeconds{0};
  continuation();
}

}  // namespace

void UpdateCoordinator::Start(std::shared_ptr<IDownloadUI> ui, std::shared_ptr<GameStart> gameStart, std::string,
                              std::function<void()> continuation) {
  ui_ = std::move(ui);
  gameStart_ = gameStart;
  continuation_ = std::move(continuation);
  if (gameStart) gameStart->StartCoroutine(Hold(shared_from_this()));
  // The work begins with the first pump pass, after the start step has returned.
  Defer([this] { Begin(); });
}

void UpdateCoordinator::Begin() {
  try {
    publicKey_ = ContentSet::PublicKey().value_or("");
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("update: ") + e.what());
  }
  if (publicKey_.empty()) {
    auto line = "update: no content public key configured; downloaded content is neither fetched nor loaded";
    HotSyncContent::isOpenHotFix ? engine::Log::Error(line) : engine::Log::Info(line);
  }
  if (!HotSyncContent::isOpenHotFix || publicKey_.empty()) {
    // Private copies were downloaded and verified by an earlier start, under a configured key.
    privateCopiesTrusted_ = !publicKey_.empty();
    Run(kTextLoading, kPopStorage, [this] { LoadModules(); });
    return;
  }
  Run(kTextVersionFailed, kPopNetwork, [this] { FetchVersion(); });
}

void UpdateCoordinator::FetchVersion() {
  stage_ = Stage::Version;
  ui_->SetMassge(Text(kTextChecking));
  DownloadFileData request;
  request.remoteUrl = BaseUrl() + "/version.json";
  versionHandle_ = FileDownloadSystem::Instance()->DownloadFile(request);
  versionHandle_->OnFinishCallBack =
      Then(kTextVersionFailed, kPopNetwork, [this] { OnVersion(); }, [this] { FetchVersion(); });
}

void UpdateCoordinator::OnVersion() {
  auto data = versionHandle_->Data();
  versionHandle_.reset();
  if (!data) throw std::runtime_error("version.json could not be downloaded from " + BaseUrl());
  auto json = nlohmann::json::parse(data->begin(), data->end());
  auto info = std::make_shared<versionInfo>(json.get<versionInfo>());
  if (!info->assetVersion) throw ContentRejectedError("version.json without \"assetVersion\"");
  auto number = ContentSet::AssetVersionNumber(*info->assetVersion);
  HotSyncContent::VersionInfo = info;
  HotSyncContent::Currversion = info->version;
  HotSyncContent::assetsVer = number;
  engine::Log::Info("update: content set " + *info->assetVersion + " on the server");
  Run(kTextListFailed, kPopNetwork, [this] { FetchList(); });
}

void UpdateCoordinator::FetchList() {
  stage_ = Stage::List;
  ui_->SetMassge(Text(kTextChecking));
  DownloadFileData list;
  list.remoteUrl = DllUrl() + "MD5List.json";
  DownloadFileData signature = list;
  signature.remoteUrl += ".sig";
  listHandle_ = FileDownloadSystem::Instance()->DownloadFile(list);
  signatureHandle_ = FileDownloadSystem::Instance()->DownloadFile(signature);
  group_ = std::make_shared<DownLoadHanderGroup>();
  group_->AddHander(listHandle_);
  group_->AddHander(signatureHandle_);
  auto then = Then(kTextListFailed, kPopNetwork, [this] { OnList(); }, [this] { FetchList(); });
  group_->OnCallBack = [then] { then(nullptr); };
  group_->StartUpdate();
}

void UpdateCoordinator::OnList() {
  auto list = listHandle_->Data();
  auto signature = signatureHandle_->Data();
  listHandle_.reset();
  signatureHandle_.reset();
  if (!list || !signature) throw std::runtime_error("the MD5 list or its signature could not be downloaded from " + DllUrl());
  auto set = ContentSet::Read(publicKey_, *list, *signature, TrustedVersion());
  contentVersion_ = set.contentVersion;
  entries_.assign(set.files.fileInfo->items().begin(), set.files.fileInfo->items().end());
  engine::Log::Info("update: accepted content version " + std::to_string(contentVersion_) + " with " +
                    std::to_string(entries_.size()) + " files");
  Run(kTextDownloadFailed, kPopStorage, [this] { CheckPrivate(); });
}

void UpdateCoordinator::CheckPrivate() {
  stage_ = Stage::Check;
  ui_->SetMassge(Text(kTextCheckingFiles));
  // Leftovers of an interrupted download were never verified.
  RemoveLocal(PrivateFolder(kStagingFolder), "unverified download");
  std::set<std::string> listed;
  for (const auto& e : entries_) listed.insert(NameOf(e));
  auto privateDll = HotSyncContent::AppHotfixResPath();
  // A private module the list does not vouch for must not shadow the packaged one.
  for (const auto& name : HotSyncContent::HotFixDll())
    if (!listed.count(name)) RemoveLocal(privateDll + name, "not in the content list");
  StartPool(privateDll, entries_, false, [this] { OnPrivateChecked(); }, [this] { CheckPrivate(); });
}

void UpdateCoordinator::OnPrivateChecked() {
  auto failed = Failures();
  auto privateDll = HotSyncContent::AppHotfixResPath();
  // A private copy that failed must not shadow a good packaged one.
  for (const auto& e : failed) RemoveLocal(privateDll + NameOf(e), "failed its MD5 check");
  if (failed.empty()) {
    pending_.clear();
    Run(kTextNoSpace, kPopStorage, [this] { CheckSpace(); });
    return;
  }
  StartPool(
      privateDll, failed, true,
      [this] {
        pending_ = Failures();
        Run(kTextNoSpace, kPopStorage, [this] { CheckSpace(); });
      },
      [this] { CheckPrivate(); });
}

void UpdateCoordinator::CheckSpace() {
  stage_ = Stage::Space;
  if (pending_.empty()) {
    Complete();
    return;
  }
  auto needed = TotalSize(pending_);
  auto available = engine::StorageSpace::Available(engine::Application::persistentDataPath());
  if (!engine::StorageSpace::Fits(needed, available)) {
    engine::Log::Error("update: " + std::to_string(needed) + " bytes to download, " + std::to_string(available) +
                       " bytes free");
    Fail(kPopStorage, Replace(Text(kTextNoSpace), "{0}", engine::StorageSpace::Megabytes(needed)),
         [this] { Run(kTextNoSpace, kPopStorage, [this] { CheckSpace(); }); });
    return;
  }
  auto entries = pending_;
  Run(kTextDownloadFailed, kPopNetwork, [this, entries] { Download(entries); });
}

void UpdateCoordinator::Download(std::vector<Entry> entries) {
  stage_ = Stage::Download;
  pending_ = std::move(entries);
  auto staging = PrivateFolder(kStagingFolder);
  RemoveLocal(staging, "unverified download");
  group_ = std::make_shared<DownLoadHanderGroup>();
  downloads_.clear();
  for (const auto& e : pending_) {
    DownloadFileData request;
    request.remoteUrl = DllUrl() + engine::net::PercentEncodePath(NameOf(e));
    request.localPath = staging + NameOf(e);
    fs::create_directories(fs::path(request.localPath).parent_path());
    auto handle = FileDownloadSystem::Instance()->DownloadFile(request);
    group_->AddHander(handle);
    downloads_.push_back(handle);
  }
  engine::Log::Info("update: downloading " + std::to_string(pending_.size()) + " files, " +
                    std::to_string(TotalSize(pending_)) + " bytes");
  auto slider = std::make_shared<SliderData>();
  slider->maxValue = static_cast<float>(TotalSize(pending_));
  slider->CcurrValue = [group = group_] { return static_cast<float>(group->size); };
  ui_->SetSlider(slider);
  auto then = Then(kTextDownloadFailed, kPopNetwork, [this] { OnDownloaded(); },
                   [this, entries = pending_] { Download(entries); });
  group_->OnCallBack = [then] { then(nullptr); };
  group_->StartUpdate();
  Hook(true);
  RefreshDownloadMessage();
}

void UpdateCoordinator::OnDownloaded() {
  downloads_.clear();
  auto staging = PrivateFolder(kStagingFolder);
  // Sizes first: a file of the wrong size needs no hashing.
  std::vector<Entry> complete;
  failedDownloads_.clear();
  for (const auto& e : pending_) {
    std::error_code ec;
    auto path = staging + NameOf(e);
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == static_cast<std::uintmax_t>(e->size)) {
      complete.push_back(e);
    } else {
      engine::Log::Error("update: download incomplete or of the wrong size: " + NameOf(e));
      RemoveLocal(path, "wrong size");
      failedDownloads_.push_back(e);
    }
  }
  verifying_ = complete;
  if (complete.empty()) {
    OnDownloadsVerified();
    return;
  }
  StartPool(staging, complete, false, [this] { OnDownloadsVerified(); },
            [this, entries = pending_] { Download(entries); });
}

void UpdateCoordinator::OnDownloadsVerified() {
  auto staging = PrivateFolder(kStagingFolder);
  auto privateDll = HotSyncContent::AppHotfixResPath();
  std::set<Entry> bad;
  if (!verifying_.empty())
    for (const auto& e : Failures()) bad.insert(e);
  auto failed = failedDownloads_;
  for (const auto& e : verifying_) {
    auto from = staging + NameOf(e);
    if (bad.count(e)) {
      engine::Log::Error("update: MD5 mismatch, not used: " + NameOf(e));
      RemoveLocal(from, "failed its MD5 check");
      failed.push_back(e);
      continue;
    }
    auto to = privateDll + NameOf(e);
    fs::create_directories(fs::path(to).parent_path());
    RemoveLocal(to, "replaced");
    fs::rename(from, to);
  }
  verifying_.clear();
  failedDownloads_.clear();
  std::error_code ec;
  fs::remove_all(staging, ec);  // only failed files were left there, and they are gone
  if (!failed.empty()) {
    Fail(kPopNetwork, Text(kTextDownloadFailed),
         [this, failed] { Run(kTextDownloadFailed, kPopNetwork, [this, failed] { Download(failed); }); });
    return;
  }
  Complete();
}

void UpdateCoordinator::Complete() {
  Hook(false);
  ui_->ClearSlider();
  try {
    engine::PlayerPrefs::SetString(kTrustedVersionKey, std::to_string(contentVersion_));
    engine::PlayerPrefs::Save();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("update: cannot store the trusted content version: ") + e.what());
  }
  privateCopiesTrusted_ = true;
  LoadModules();
}

void UpdateCoordinator::LoadModules() {
  stage_ = Stage::Load;
  ui_->SetMassge(Text(kTextLoading));
  if (HotSyncContent::isOpenDllStreamingLoad) {
    for (const auto& name : HotSyncContent::HotFixDll()) {
      auto address = privateCopiesTrusted_ ? HotSyncContent::GetDllWebRequestPath(name)
                                           : AsAddress(HotSyncContent::Join(PackagedDllFolder(), name));
      if (!address.starts_with("file://")) {
        engine::Log::Error("update: cannot load a module from " + address);
        continue;
      }
      auto path = address.substr(7);
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) continue;
      try {
        auto assembly = engine::Assembly::LoadFile(path);
        engine::Log::Info("update: loaded " + assembly->FullName() + " from " + path);
      } catch (const std::exception& e) {
        engine::Log::Error(std::string("update: ") + e.what());
      }
    }
  }
  if (HotSyncContent::isOpenHotFix && !publicKey_.empty()) ui_->SetMassge(Text(kTextUpdated));
  Finish();
}

void UpdateCoordinator::Finish() {
  stage_ = Stage::Done;
  auto continuation = std::move(continuation_);
  continuation_ = nullptr;
  Hook(false);
  if (!continuation) return;
  // The rest of the start-up path is not the coordinator's: it runs in a routine of the start-up
  // component, from the next frame, so that its errors reach the scene and not the update's pop-up.
  if (auto gameStart = gameStart_.lock())
    gameStart->StartCoroutine(RunContinuation(std::move(continuation)));
  else
    deferredContinuation_ = std::move(continuation);
}

void UpdateCoordinator::CheckUpdate() {
  auto self = shared_from_this();  // a step may drop the last other reference
  if (deferred_) {
    auto step = std::move(deferred_);
    deferred_ = nullptr;
    step();
  } else if (stage_ == Stage::Download) {
    RefreshDownloadMessage();
  }
  // Without a start-up component the continuation runs here, outside every guard of the update.
  if (auto continuation = std::move(deferredContinuation_)) {
    deferredContinuation_ = nullptr;
    continuation();
    return;
  }
  if (!deferred_ && stage_ != Stage::Download) Hook(false);
}

void UpdateCoordinator::RefreshDownloadMessage() {
  // Once the downloads are in, their verification keeps the last count on screen.
  if (!group_ || downloads_.empty()) return;
  auto text = Replace(Replace(Text(kTextDownloading), "{0}", std::to_string(group_->finishCount)), "{1}",
                      std::to_string(downloads_.size()));
  ui_->SetMassge(text + "  " + HotSyncContent::FormatSpeed(group_->speed / 1024.0f));
}

void UpdateCoordinator::Run(int textId, int state, std::function<void()> step, std::function<void()> retry) {
  ++generation_;  // completions of an earlier, failed attempt are ignored from now on
  try {
    step();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("update: ") + e.what());
    if (!retry) retry = step;
    Fail(state, Text(textId), [this, textId, state, retry] { Run(textId, state, retry); });
  }
}

UpdateCoordinator::Completion UpdateCoordinator::Then(int textId, int state, std::function<void()> step,
                                                     std::function<void()> retry) {
  std::weak_ptr<UpdateCoordinator> weak = shared_from_this();
  return [weak, generation = generation_, textId, state, step, retry](const Handle&) {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    self->Defer([self = self.get(), textId, state, step, retry] { self->Run(textId, state, step, retry); });
  };
}

void UpdateCoordinator::Defer(std::function<void()> step) {
  deferred_ = std::move(step);
  Hook(true);
}

void UpdateCoordinator::Fail(int state, const std::string& message, std::function<void()> retry) {
  std::weak_ptr<UpdateCoordinator> weak = shared_from_this();
  ui_->ShowPopWindow(
      state, message,
      [weak] {
        if (auto self = weak.lock()) self->Quit();
      },
      [weak, retry] {
        if (auto self = weak.lock()) self->Defer(retry);
      });
}

void UpdateCoordinator::Quit() {
  auto self = shared_from_this();
  engine::Log::Error("update: cancelled; quitting");
  stage_ = Stage::Quit;
  Hook(false);
  engine::Application::Quit(kExitCancelled);
}

void UpdateCoordinator::Hook(bool on) {
  if (on == hooked_) return;
  hooked_ = on;
  auto self = shared_from_this();
  if (on)
    FileDownloadSystem::Instance()->AddCheckUpdate(self);
  else
    FileDownloadSystem::Instance()->RemvoeCheckUpdate(self);
}

void UpdateCoordinator::StartPool(const std::string& root, const std::vector<Entry>& entries, bool checkPackaged,
                                  std::function<void()> then, std::function<void()> retry) {
  pool_ = std::make_shared<CheckFilePool>();
  pool_->streamingAssetsPath = AsAddress(PackagedDllFolder());
  pool_->isStreamingAssetsPath = checkPackaged;
  auto finished = Then(kTextDownloadFailed, kPopStorage, std::move(then), std::move(retry));
  pool_->OnFinish = [finished] { finished(nullptr); };
  auto slider = std::make_shared<SliderData>();
  slider->maxValue = static_cast<float>(entries.size());
  slider->CcurrValue = [pool = pool_] { return static_cast<float>(pool->FileCount()); };
  ui_->SetSlider(slider);
  auto work = std::make_shared<hirdParty::DownloadSystem::MD5FileList>();
  work->items().assign(entries.begin(), entries.end());
  pool_->Start(root, work);
}

std::vector<UpdateCoordinator::Entry> UpdateCoordinator::Failures() const { return pool_->shiBaiFile; }

std::string UpdateCoordinator::Text(int id) const {
  try {
    return ui_->GetLoadingText(id);
  } catch (const engine::KeyNotFoundError&) {
    engine::Log::Error("update: the loading screen has no text " + std::to_string(id));
    return "#" + std::to_string(id);
  }
}

std::string UpdateCoordinator::BaseUrl() const {
  auto base = HotSyncContent::AssetURL;
  while (base.ends_with('/')) base.pop_back();
  return base + "/" + HotSyncContent::platform;
}

std::string UpdateCoordinator::DllUrl() const {
  return BaseUrl() + "/" + HotSyncContent::VersionInfo->assetVersion.value_or("") + "/Dll/";
}
