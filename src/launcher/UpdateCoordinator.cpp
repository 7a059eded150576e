#include "launcher/UpdateCoordinator.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "content_update/AssetMD5Info.h"
#include "content_update/CheckFilePool.h"
#include "content_update/ContentSet.h"
#include "content_update/DownLoadHanderGroup.h"
#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/StorageSpace.h"
#include "engine/Scene.h"
#include "engine/net/Url.h"
#include "launcher/DllFolder.h"
#include "launcher/UpdateScreen.h"

namespace fs = std::filesystem;
using ThirdParty::HotSyncContent;
using namespace ThirdParty::DownloadSystem;
using Failure = UpdateScreen::Failure;

namespace {

using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;
using Handle = std::shared_ptr<DownloadHander>;
constexpr engine::WaitForSeconds kNextFrame{0};

std::string NameOf(const Entry& e) { return e->fileName.value_or(""); }

std::vector<std::string> NamesOf(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(NameOf(e));
  return names;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

void Quit() {
  engine::Log::Info("update: cancelled; quitting");
  engine::Application::Quit(UpdateCoordinator::kExitCancelled);
}

std::string BaseUrl() {
  auto base = HotSyncContent::AssetURL;
  while (base.ends_with('/')) base.pop_back();
  return base + "/" + HotSyncContent::platform;
}

Handle Fetch(const std::string& url, const std::string& localPath = {}) {
  DownloadFileData request;
  request.remoteUrl = url;
  request.localPath = localPath;
  return FileDownloadSystem::Instance()->DownloadFile(request);
}

// Empty for a download that succeeded, else its error text.
std::string ErrorOf(const DownloadHander& handle) {
  if (!handle.HttpRequestOperation) return "not started";
  const auto& request = handle.HttpRequestOperation->webRequest();
  if (request->result() == engine::net::WebRequestResult::Success) return {};
  return request->error().empty() ? "failed" : request->error();
}

// The body of a download into memory, or the download's failure.
std::shared_ptr<const std::vector<std::uint8_t>> Body(const DownloadHander& handle, const std::string& what,
                                                      const std::string& url) {
  auto data = handle.Data();
  if (!data) throw UpdateScreen::Failed(UpdateCoordinator::kPopNetwork, what + " download", url, ErrorOf(handle));
  return data;
}

fs::path KeyPath() {
  return ContentSet::publicKeyPath.empty()
             ? fs::path(engine::Application::streamingAssetsPath()) / ContentSet::kDefaultKeyFile
             : fs::path(ContentSet::publicKeyPath);
}

// The content public key; without one nothing downloaded is fetched or loaded.
std::optional<std::string> ContentKey() {
  std::optional<std::string> key;
  try {
    key = ContentSet::PublicKey();
  } catch (const std::exception& e) {
    UpdateScreen::LogFailure("content key read", KeyPath().string(), e.what());
    return std::nullopt;
  }
  if (!key) {
    auto line = "update: no content key: " + KeyPath().string() + ": nothing downloaded is fetched or loaded";
    HotSyncContent::isOpenHotFix ? engine::Log::Error(line) : engine::Log::Info(line);
  }
  return key;
}

std::int64_t TrustedVersion() {
  auto text = engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey, "0");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    engine::Log::Warning("update: ignoring a damaged trusted content version: " + text);
    return 0;
  }
  return value;
}

// The server's version record; returns the address of its "Dll" folder.
std::string AcceptVersion(const DownloadHander& handle, const std::string& url) {
  auto data = Body(handle, "version.json", url);
  std::shared_ptr<versionInfo> info;
  try {
    info = std::make_shared<versionInfo>(nlohmann::json::parse(data->begin(), data->end()).get<versionInfo>());
  } catch (const nlohmann::json::exception& e) {
    throw ContentRejectedError(std::string("not a version record: ") + e.what());
  }
  if (!info->assetVersion) throw ContentRejectedError("version.json without \"assetVersion\"");
  auto number = ContentSet::AssetVersionNumber(*info->assetVersion);
  HotSyncContent::VersionInfo = info;
  HotSyncContent::Currversion = info->version;
  HotSyncContent::assetsVer = number;
  engine::Log::Info("update: content set " + *info->assetVersion + " on the server");
  return BaseUrl() + "/" + *info->assetVersion + "/Dll/";
}

// The signed MD5 list, checked and read: its entries without duplicates, smallest first.
std::vector<Entry> AcceptList(const std::string& key, const DownloadHander& list, const DownloadHander& signature,
                              const std::string& dllUrl, std::int64_t& contentVersion) {
  auto text = Body(list, "MD5List.json", dllUrl + "MD5List.json");
  auto sig = Body(signature, "MD5List.json.sig", dllUrl + "MD5List.json.sig");
  auto set = ContentSet::Read(key, *text, *sig, TrustedVersion());
  contentVersion = set.contentVersion;
  std::vector<Entry> entries(set.files.fileInfo->items().begin(), set.files.fileInfo->items().end());
  engine::Log::Info("update: accepted content version " + std::to_string(contentVersion) + " with " +
                    std::to_string(entries.size()) + " files");
  return entries;
}

std::shared_ptr<CheckFilePool> StartPool(const UpdateScreen& screen, const fs::path& root,
                                         const std::vector<Entry>& entries, bool checkPackaged) {
  auto pool = std::make_shared<CheckFilePool>();
  auto packaged = DllFolder::Packaged().string() + "/";
  pool->streamingAssetsPath = packaged.find("://") != std::string::npos ? packaged : "file://" + packaged;
  pool->isStreamingAssetsPath = checkPackaged;
  screen.Bar(static_cast<float>(entries.size()), [pool] { return static_cast<float>(pool->FileCount()); });
  auto work = std::make_shared<hirdParty::DownloadSystem::MD5FileList>();
  work->items().assign(entries.begin(), entries.end());
  pool->Start(root.string() + "/", work);
  return pool;
}

// The listed sizes' sum; a sum past what 64 bits hold stays at the maximum.
std::uint64_t TotalSize(const std::vector<Entry>& entries) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const auto& e : entries) {
    auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(e->size, 0));
    total = size > kMax - total ? kMax : total + size;
  }
  return total;
}

// Room for `needed` bytes; else the pop-up says how many megabytes are missing.
std::optional<Failure> CheckSpace(const UpdateScreen& screen, std::uint64_t needed) {
  const auto folder = engine::Application::persistentDataPath();
  std::uint64_t available = 0;
  if (auto failure = UpdateScreen::Try(UpdateCoordinator::kPopStorage, UpdateCoordinator::kTextNoSpace,
                                       "free space check", folder, [&] { available = engine::StorageSpace::Available(folder); }))
    return failure;
  // A saturated sum is no real size: it never fits.
  if (needed < std::numeric_limits<std::uint64_t>::max() && needed <= available) return std::nullopt;
  UpdateScreen::LogFailure("free space check", folder,
                           std::to_string(needed) + " bytes to download, " + std::to_string(available) + " bytes free");
  auto missing = engine::StorageSpace::Megabytes(needed > available ? needed - available : 1);
  return Failure{UpdateCoordinator::kPopStorage, UpdateCoordinator::kTextNoSpace,
                 Replace(screen.Text(UpdateCoordinator::kTextNoSpace), "{0}", missing)};
}

}  // namespace

void UpdateCoordinator::Start(std::shared_ptr<IDownloadUI> ui, const std::shared_ptr<engine::Component>& startComponent,
                              [[maybe_unused]] const std::string& h5Url, std::function<void()> continuation) {
  if (!startComponent) throw engine::MissingReferenceError("UpdateCoordinator: no start-up component to run on");
  startComponent->StartCoroutine(Run(std::move(ui), std::move(continuation)));
}

engine::Routine UpdateCoordinator::Run(std::shared_ptr<IDownloadUI> ui, std::function<void()> continuation) {
  const UpdateScreen screen(std::move(ui));
  co_yield kNextFrame;  // the work begins after the start step
  const auto key = ContentKey();
  const bool update = HotSyncContent::isOpenHotFix && key;
  std::int64_t contentVersion = 0;
  if (update) {
    // The version record names the content set.
    std::string dllUrl;
    for (;;) {
      screen.Show(kTextChecking);
      const auto versionUrl = BaseUrl() + "/version.json";  // the address may change before a retry
      auto handle = Fetch(versionUrl);
      while (!handle->isFinish()) co_yield kNextFrame;
      auto failure = UpdateScreen::Try(kPopNetwork, kTextVersionFailed, "version.json", versionUrl,
                                       [&] { dllUrl = AcceptVersion(*handle, versionUrl); });
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }

    // Its signed MD5 list.
    std::vector<Entry> entries;
    for (;;) {
      screen.Show(kTextChecking);
      auto list = Fetch(dllUrl + "MD5List.json");
      auto signature = Fetch(dllUrl + "MD5List.json.sig");
      while (!list->isFinish() || !signature->isFinish()) co_yield kNextFrame;
      auto failure = UpdateScreen::Try(kPopNetwork, kTextListFailed, "MD5List.json", dllUrl + "MD5List.json",
                                       [&] { entries = AcceptList(*key, *list, *signature, dllUrl, contentVersion); });
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }

    // The private copies; what fails there is checked again against the packaged copies that
    // exist, and the rest is to be downloaded.
    const auto where = DllFolder::Root().string();
    std::vector<Entry> pending;
    for (;;) {
      screen.Show(kTextCheckingFiles);
      std::vector<Entry> packaged;
      pending.clear();
      auto failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "file check", where,
                                       [&] { DllFolder::PrepareCheck(NamesOf(entries)); });
      if (!failure) {
        auto pool = StartPool(screen, DllFolder::Root(), entries, false);
        while (!pool->isFinish) co_yield kNextFrame;
        failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "file check", where, [&] {
          for (const auto& e : pool->shiBaiFile) {
            DllFolder::RemoveCopy(NameOf(e));  // it must not shadow a good packaged copy
            std::error_code ec;
            (fs::is_regular_file(DllFolder::Packaged() / NameOf(e), ec) ? packaged : pending).push_back(e);
          }
        });
      }
      if (!failure && !packaged.empty()) {
        auto pool = StartPool(screen, DllFolder::Root(), packaged, true);
        while (!pool->isFinish) co_yield kNextFrame;
        pending.insert(pending.end(), pool->shiBaiFile.begin(), pool->shiBaiFile.end());
      }
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }

    // What is still missing comes from the server: first the room for it, then the files into
    // the staging folder, each moved into place once verified. A retry fetches the failures.
    const auto staging = DllFolder::Staging();
    while (!pending.empty()) {
      const auto needed = TotalSize(pending);
      auto failure = CheckSpace(screen, needed);
      if (!failure)
        failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "download", staging.string(),
                                    [&] { DllFolder::PrepareStaging(NamesOf(pending)); });
      if (!failure) {
        auto group = std::make_shared<DownLoadHanderGroup>();
        std::vector<std::pair<Entry, Handle>> downloads;
        for (const auto& e : pending) {
          auto url = dllUrl + engine::net::PercentEncodePath(NameOf(e));
          downloads.emplace_back(e, Fetch(url, (staging / NameOf(e)).string()));
          group->AddHander(downloads.back().second);
        }
        engine::Log::Info("update: downloading " + std::to_string(pending.size()) + " files, " +
                          std::to_string(needed) + " bytes");
        screen.Bar(static_cast<float>(needed), [group] { return static_cast<float>(group->size); });
        auto done = std::make_shared<bool>(false);
        group->OnCallBack = [done] { *done = true; };
        group->StartUpdate();
        const auto counted = Replace(screen.Text(kTextDownloading), "{1}", std::to_string(downloads.size()));
        do {
          screen.Progress(Replace(counted, "{0}", std::to_string(group->finishCount)) + "  " +
                      HotSyncContent::FormatSpeed(group->speed / 1024.0f));
          co_yield kNextFrame;
        } while (!*done);

        // Sizes first: a file of the wrong size needs no hashing.
        std::vector<Entry> complete;
        for (const auto& [e, handle] : downloads) {
          std::error_code ec;
          auto error = ErrorOf(*handle);
          if (error.empty() && fs::file_size(staging / NameOf(e), ec) != static_cast<std::uintmax_t>(e->size))
            error = "not of its listed size " + std::to_string(e->size);
          if (error.empty()) complete.push_back(e);
          else UpdateScreen::LogFailure("download", dllUrl + engine::net::PercentEncodePath(NameOf(e)), error);
        }
        std::set<Entry> verified(complete.begin(), complete.end());
        if (!complete.empty()) {
          auto pool = StartPool(screen, staging, complete, false);
          while (!pool->isFinish) co_yield kNextFrame;
          for (const auto& e : pool->shiBaiFile) {
            verified.erase(e);
            engine::Log::Info("update: MD5 mismatch, not used: " + NameOf(e));
            UpdateScreen::LogFailure("MD5 check", (staging / NameOf(e)).string(), "not its listed MD5 " + *e->md5);
          }
        }
        failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "move into place", where, [&] {
          std::vector<Entry> failed;
          for (const auto& e : pending)
            if (verified.count(e)) DllFolder::PutInPlace(NameOf(e));
            else failed.push_back(e);
          DllFolder::DropStaging();
          pending = failed;
        });
        if (!failure && !pending.empty()) failure = Failure{kPopNetwork, kTextDownloadFailed, {}};
      }
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }
    screen.ClearBar();
    try {
      engine::PlayerPrefs::SetString(kTrustedVersionKey, std::to_string(contentVersion));
      engine::PlayerPrefs::Save();
    } catch (const std::exception& e) {
      UpdateScreen::LogFailure("trusted content version save", engine::Application::persistentDataPath(), e.what());
    }
  }

  // Private copies were verified by this or an earlier start, under a configured key.
  screen.Show(kTextLoading);
  DllFolder::LoadModules(HotSyncContent::isOpenDllStreamingLoad && key.has_value());
  if (update) screen.Show(kTextUpdated);
  if (continuation) continuation();
}
