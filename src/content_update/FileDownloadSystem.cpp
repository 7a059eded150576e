/*
 * Runs the downloads, at most _maxDownloadCount at a time, and steps whatever watches them.
 * DownloadFile starts a request at once or queues it; Pass steps the running ones, fills freed
 * places in order of arrival, and then steps the groups and hooks, which thus see the state
 * reached in the same pass.
 */
#include "content_update/FileDownloadSystem.h"

#include <algorithm>

#include "content_update/DownLoadHanderGroup.h"
#include "engine/Errors.h"
#include "engine/Guard.h"

namespace ThirdParty::DownloadSystem {

std::shared_ptr<FileDownloadSystem> FileDownloadSystem::_instance;

const std::shared_ptr<FileDownloadSystem>& FileDownloadSystem::Instance() {
  // Created at the first call, and made anew at the first call after ResetInstanceForTesting.
  if (!_instance) _instance = std::make_shared<FileDownloadSystem>();
  return _instance;
}

void FileDownloadSystem::ResetInstanceForTesting() { _instance.reset(); }

FileDownloadSystem::~FileDownloadSystem() {
  // A waiting or running download and its handle hold each other.
  for (auto& d : HttpDownloadBasics) d->DownloadHander.reset();
  for (auto& d : _awitDow) d->DownloadHander.reset();
}

std::shared_ptr<DownloadHander> FileDownloadSystem::DownloadFile(DownloadFileData downloadFileData) {
  auto download = std::make_shared<EngineWebHttpDownload>();
  auto handle = std::make_shared<DownloadHander>();
  download->Init(std::move(downloadFileData), handle);
  // Closes a reference cycle with the handle given to Init, which keeps the download's callback
  // reachable even if the caller drops the handle. Pass breaks the cycle when the download ends.
  handle->HttpDownloadBasic = download;
  if (HttpDownloadBasics.size() < static_cast<std::size_t>(_maxDownloadCount))
    StartDownload(download);
  else
    _awitDow.push_back(download);
  return handle;
}

void FileDownloadSystem::StartDownload(const std::shared_ptr<EngineWebHttpDownload>& httpDownload) {
  httpDownload->ProStartDown();
  HttpDownloadBasics.push_back(httpDownload);
}

void FileDownloadSystem::Update() { engine::Guarded("FileDownloadSystem::Update", [this] { Pass(); }); }

void FileDownloadSystem::Pass() {
  for (std::size_t i = 0; i < HttpDownloadBasics.size();) {
    // A copy and an index, not a reference or iterator: a finish callback may call DownloadFile,
    // which can grow this vector and move its elements.
    auto download = HttpDownloadBasics[i];
    download->Update();
    if (download->AllFinish()) {
      // The index stays put, because the next download moves into this slot.
      HttpDownloadBasics.erase(HttpDownloadBasics.begin() + static_cast<std::ptrdiff_t>(i));
      // Ended: from now on only the caller's handle keeps the download.
      download->DownloadHander.reset();
    } else {
      ++i;
    }
  }
  // With a limit of 3 and two of three downloads just ended, two queued ones start here; their
  // first step comes in the next pass.
  while (!_awitDow.empty() && HttpDownloadBasics.size() < static_cast<std::size_t>(_maxDownloadCount)) {
    StartDownload(_awitDow.front());
    _awitDow.pop_front();
  }
  // An entry that takes itself off during its step must not make the walk pass over the next one.
  for (std::size_t i = 0; i < _handerGroups.size();) {
    auto group = _handerGroups[i];
    group->Update();
    // If the second of three groups removes itself at index 1, the third moves to index 1, the
    // comparison fails, and the third is stepped next.
    if (i < _handerGroups.size() && _handerGroups[i] == group) ++i;
  }
  for (std::size_t i = 0; i < CheckUpdateList.size();) {
    auto hook = CheckUpdateList[i];
    hook->CheckUpdate();
    if (i < CheckUpdateList.size() && CheckUpdateList[i] == hook) ++i;
  }
}

// A none registration would be dereferenced by the next pass, where no
// exception guard can help: refuse it here.
void FileDownloadSystem::AddHanderGroup(std::shared_ptr<DownLoadHanderGroup> downLoadHanderGroup) {
  if (!downLoadHanderGroup) throw engine::MissingReferenceError("FileDownloadSystem::AddHanderGroup: the group is none");
  _handerGroups.push_back(std::move(downLoadHanderGroup));
}

void FileDownloadSystem::RemoveHanderGroup(const std::shared_ptr<DownLoadHanderGroup>& downLoadHanderGroup) {
  // An unknown group is ignored. One that was added twice loses only its first entry.
  auto it = std::find(_handerGroups.begin(), _handerGroups.end(), downLoadHanderGroup);
  if (it != _handerGroups.end()) _handerGroups.erase(it);
}

void FileDownloadSystem::AddCheckUpdate(std::shared_ptr<ICheckUpdate> checkUpdate) {
  if (!checkUpdate) throw engine::MissingReferenceError("FileDownloadSystem::AddCheckUpdate: the hook is none");
  // The list serves as its own lock, held while a hook is added or removed.
  std::lock_guard lock(CheckUpdateList);
  CheckUpdateList.push_back(std::move(checkUpdate));
}

void FileDownloadSystem::RemvoeCheckUpdate(const std::shared_ptr<ICheckUpdate>& checkUpdate) {
  std::lock_guard lock(CheckUpdateList);
  CheckUpdateList.RemoveFirst(checkUpdate);
}

}  // namespace ThirdParty::DownloadSystem
