#include "launcher/UpdateCoordinator.h"

#include <filesystem>
#include <limits>

#include "content_update/CheckFilePool.h"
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
#include "launcher/UpdateServer.h"
#include "launcher/UpdateScreen.h"

namespace fs = std::filesystem;
using ThirdParty::HotSyncContent;
using namespace ThirdParty::DownloadSystem;
using Failure = UpdateScreen::Failure;

namespace {

using Entry = std::shared_ptr<hirdParty::DownloadSystem::MD5FileInfo>;
using Handle = UpdateServer::Handle;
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

std::shared_ptr<CheckFilePool> StartPool(const UpdateScreen& screen, const fs::path& root,
                                         const std::vector<Entry>& entries, bool checkPackaged) {
  auto pool = std::make_shared<CheckFilePool>();
  pool->streamingAssetsPath = engine::net::PathToUrl(DllFolder::Packaged().string() + "/");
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
  const auto key = UpdateServer::ContentKey();
  const bool update = HotSyncContent::isOpenHotFix && key;
  if (update) {
    // The version record names the content set.
    std::string dllUrl;
    for (;;) {
      screen.Show(kTextChecking);
      const auto versionUrl = UpdateServer::BaseUrl() + "/version.json";  // the address may change before a retry
      auto handle = UpdateServer::Fetch(versionUrl, kVersionLimit);
      while (!handle->isFinish()) co_yield kNextFrame;
      auto failure = UpdateScreen::Try(kPopNetwork, kTextVersionFailed, "version.json", versionUrl,
                                       [&] { dllUrl = UpdateServer::AcceptVersion(*handle, versionUrl); });
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }

    // Its signed MD5 list.
    UpdateServer::List accepted;
    for (;;) {
      screen.Show(kTextChecking);
      auto list = UpdateServer::Fetch(dllUrl + "MD5List.json", kListLimit);
      auto signature = UpdateServer::Fetch(dllUrl + "MD5List.json.sig", kSignatureLimit);
      while (!list->isFinish() || !signature->isFinish()) co_yield kNextFrame;
      auto failure = UpdateScreen::Try(kPopNetwork, kTextListFailed, "MD5List.json", dllUrl + "MD5List.json",
                                       [&] { accepted = UpdateServer::AcceptList(*key, *list, *signature, dllUrl); });
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }

    // The private copies that exist; what is missing or fails there is checked again against
    // the packaged copies that exist, and the rest is to be downloaded.
    const auto where = DllFolder::Root().string();
    std::vector<Entry> pending;
    for (;;) {
      screen.Show(kTextCheckingFiles);
      std::vector<Entry> present, packaged;
      pending.clear();
      auto notHere = [&](const Entry& e) {
        DllFolder::RemoveCopy(NameOf(e));  // it must not shadow a good packaged copy
        (DllFolder::HasPackaged(NameOf(e)) ? packaged : pending).push_back(e);
      };
      auto failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "file check", where, [&] {
        DllFolder::PrepareCheck(NamesOf(accepted.entries));
        for (const auto& e : accepted.entries)
          if (DllFolder::HasCopy(NameOf(e))) present.push_back(e);
          else notHere(e);
      });
      if (!failure && !present.empty()) {
        auto pool = StartPool(screen, DllFolder::Root(), present, false);
        while (!pool->isFinish) co_yield kNextFrame;
        failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "file check", where, [&] {
          for (const auto& e : pool->shiBaiFile) notHere(e);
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
        auto arrived = std::make_shared<std::vector<std::size_t>>();  // filled by the pump
        for (const auto& e : pending) {
          auto handle = UpdateServer::Fetch(UpdateServer::FileUrl(dllUrl, e), e->size, (staging / NameOf(e)).string());
          handle->OnFinishCallBack = [arrived, i = downloads.size()](const Handle&) { arrived->push_back(i); };
          downloads.emplace_back(e, handle);
          group->AddHander(handle);
        }
        engine::Log::Info("update: downloading " + std::to_string(pending.size()) + " files, " +
                          std::to_string(needed) + " bytes");
        screen.Bar(static_cast<float>(needed), [group] { return static_cast<float>(group->size); });
        group->StartUpdate();
        const auto counted = Replace(screen.Text(kTextDownloading), "{1}", std::to_string(downloads.size()));
        // Each file is verified as it arrives and moved into place at once.
        std::vector<Entry> failed;
        screen.Progress(Replace(counted, "{0}", "0"));
        for (std::size_t done = 0; done < downloads.size();) {
          co_yield kNextFrame;
          for (auto i : std::exchange(*arrived, {})) {
            ++done;
            const auto& [e, handle] = downloads[i];
            if (!UpdateServer::AcceptFile(e, *handle, dllUrl)) failed.push_back(e);
          }
          screen.Progress(Replace(counted, "{0}", std::to_string(group->finishCount)) + "  " +
                          HotSyncContent::FormatSpeed(group->speed / 1024.0f));
        }
        pending = failed;
        failure = UpdateScreen::Try(kPopStorage, kTextDownloadFailed, "download", staging.string(), DllFolder::DropStaging);
        if (!failure && !pending.empty()) failure = Failure{kPopNetwork, kTextDownloadFailed, {}};
      }
      if (!failure) break;
      auto answer = screen.Ask(*failure);
      while (!answer->has_value()) co_yield kNextFrame;
      if (!**answer) co_return Quit();
    }
    screen.ClearBar();
    try {
      engine::PlayerPrefs::SetString(kTrustedVersionKey, std::to_string(accepted.contentVersion));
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
