#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "content_update/DownloadFileData.h"
#include "content_update/DownloadHander.h"
#include "content_update/EngineWebHttpDownload.h"
#include "content_update/HttpDownloadBasic.h"
#include "content_update/ICheckUpdate.h"
#include "engine/Assembly.h"
#include "engine/LockedList.h"

namespace ThirdParty::DownloadSystem {

class DownLoadHanderGroup;

// The download service: at most 18 downloads run at once, the others wait in
// arrival order. Its pump (Update) runs once per frame on the main thread.
class FileDownloadSystem : public engine::Object {
 public:
  FileDownloadSystem() = default;
  // Lets go of the handles of the downloads still waiting or running (their
  // requests are aborted when the last reference to them goes).
  ~FileDownloadSystem() override;
  FileDownloadSystem(const FileDownloadSystem&) = delete;
  FileDownloadSystem& operator=(const FileDownloadSystem&) = delete;

  // The one instance, made on the first read (main thread).
  static const std::shared_ptr<FileDownloadSystem>& Instance();
  // Tests only: drops the one instance with every waiting and running
  // download, so that the next read of Instance() makes a fresh service.
  static void ResetInstanceForTesting();

 private:
  static std::shared_ptr<FileDownloadSystem> _instance;

 public:
  std::vector<std::shared_ptr<HttpDownloadBasic>> HttpDownloadBasics;  // running, in start order

 private:
  std::int32_t _maxDownloadCount = 18;
  std::deque<std::shared_ptr<EngineWebHttpDownload>> _awitDow;  // waiting, oldest first
  std::vector<std::shared_ptr<DownLoadHanderGroup>> _handerGroups;

 public:
  engine::LockedList<std::shared_ptr<ICheckUpdate>, std::vector<std::shared_ptr<ICheckUpdate>>, std::recursive_mutex> CheckUpdateList;

  // Starts the download at once when fewer than 18 run, else queues it. The
  // handle comes back before any completion can run.
  std::shared_ptr<DownloadHander> DownloadFile(DownloadFileData downloadFileData);
  // One pass of the pump: running downloads, waiting downloads, groups, hooks.
  void Update();

  // The Add operations throw engine::MissingReferenceError for none.
  void AddHanderGroup(std::shared_ptr<DownLoadHanderGroup> downLoadHanderGroup);
  void RemoveHanderGroup(const std::shared_ptr<DownLoadHanderGroup>& downLoadHanderGroup);
  void AddCheckUpdate(std::shared_ptr<ICheckUpdate> checkUpdate);
  void RemvoeCheckUpdate(const std::shared_ptr<ICheckUpdate>& checkUpdate);

 private:
  void StartDownload(const std::shared_ptr<EngineWebHttpDownload>& httpDownload);
  void Pass();
};

}  // namespace ThirdParty::DownloadSystem
