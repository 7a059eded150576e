#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "content_update/DownloadHander.h"
#include "engine/Assembly.h"

namespace ThirdParty::DownloadSystem {

// Several download handles followed as one: summed received bytes, finished
// count, speed and one completion action. Stepped by the service's pump once
// started; make it with std::make_shared.
class DownLoadHanderGroup : public engine::Object, public std::enable_shared_from_this<DownLoadHanderGroup> {
 public:
  std::uint64_t size = 0;         // bytes received by the started downloads, at the last step
  std::int64_t finishCount = 0;   // finished handles at the last step
  std::function<void()> OnCallBack;
  std::vector<std::shared_ptr<DownloadHander>> DownloadHanders;

 private:
  bool _isUpdate = false;

 public:
  float speed = 0;  // bytes per second over the last sample interval

 private:
  float _lasetTime = 0;
  float _lasetSize = 0;

 public:
  // Throws engine::MissingReferenceError for none.
  void AddHander(std::shared_ptr<DownloadHander> downloadHander);
  // Registers the group with the download service and sets it running.
  void StartUpdate();
  // The group step; the pump runs it once per pass.
  void Update();
};

}  // namespace ThirdParty::DownloadSystem
