/*
 * Follows several downloads as one: StartUpdate registers the group with FileDownloadSystem, whose
 * pass calls Update until every handle has finished and the group takes itself off.
 */
#include "content_update/DownLoadHanderGroup.h"

#include "content_update/FileDownloadSystem.h"
#include "engine/Errors.h"
#include "engine/Time.h"

namespace ThirdParty::DownloadSystem {

void DownLoadHanderGroup::AddHander(std::shared_ptr<DownloadHander> downloadHander) {
  // Refused here: the group's step would dereference it inside the pump.
  if (!downloadHander) throw engine::MissingReferenceError("DownLoadHanderGroup::AddHander: the handle is none");
  DownloadHanders.push_back(std::move(downloadHander));
}

void DownLoadHanderGroup::StartUpdate() {
  FileDownloadSystem::Instance()->AddHanderGroup(shared_from_this());
  _isUpdate = true;
}

void DownLoadHanderGroup::Update() {
  if (!_isUpdate) return;
  size = 0;
  finishCount = 0;
  // Stays true for a group without handles, which therefore completes at its first step.
  bool allFinished = true;
  for (std::size_t i = 0; i < DownloadHanders.size(); ++i) {
    const auto& handle = DownloadHanders[i];
    if (handle->isFinish())
      ++finishCount;
    else
      allFinished = false;
    if (handle->HttpRequestOperation) size += handle->HttpRequestOperation->webRequest()->downloadedBytes();
  }
  float now = engine::Time::time();
  // Speed is refreshed only after more than a second: going from 1000 to 4000 bytes in 2 seconds
  // gives 1500.
  if (now - _lasetTime > 1.0f) {
    float current = static_cast<float>(static_cast<double>(size));
    speed = (current - _lasetSize) / (now - _lasetTime);
    _lasetTime = now;
    _lasetSize = current;
  }
  if (allFinished) {
    // Cleared before the action, so one that throws is not run again at the next step.
    _isUpdate = false;
    if (OnCallBack) {
      auto action = OnCallBack;  // the action may replace itself
      action();
    }
    FileDownloadSystem::Instance()->RemoveHanderGroup(shared_from_this());
  }
}

}  // namespace ThirdParty::DownloadSystem
