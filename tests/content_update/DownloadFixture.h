#pragma once
#include <gtest/gtest.h>

#include "content_update/FileDownloadSystem.h"
#include "engine/Time.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

// Each test starts from a fresh download service and frame clock.
class DownloadFixture : public ::testing::Test {
 protected:
  using FileDownloadSystem = ThirdParty::DownloadSystem::FileDownloadSystem;
  using DownloadFileData = ThirdParty::DownloadSystem::DownloadFileData;
  using Handle = std::shared_ptr<ThirdParty::DownloadSystem::DownloadHander>;

  void TearDown() override { FileDownloadSystem::ResetInstanceForTesting(); }

  static FileDownloadSystem& Service() { return *FileDownloadSystem::Instance(); }

  // One frame of dt seconds: the clock, then one pump pass.
  static void Pump(float dt = 0) {
    engine::Time::BeginFrame(dt);
    Service().Update();
  }
  // Zero-length frames until `done` holds (real requests end on the I/O thread).
  template <class Pred>
  static bool PumpUntil(Pred done) {
    return testing_support::WaitUntil([&] {
      Pump();
      return done();
    });
  }
  static Handle Download(std::string url, std::string localPath = {}, int maxCount = 0, int timeOut = 0) {
    DownloadFileData data;
    data.remoteUrl = std::move(url);
    data.localPath = std::move(localPath);
    data.maxCount = maxCount;
    data.timeOut = timeOut;
    return Service().DownloadFile(data);
  }
  // Waits until the current attempt's request has ended, without pumping.
  static bool RequestEnded(const Handle& h) {
    return testing_support::WaitUntil([&] { return h->HttpRequestOperation && h->HttpRequestOperation->isDone(); });
  }
  static std::string DataText(const Handle& h) {
    auto data = h->Data();
    return data ? std::string(data->begin(), data->end()) : std::string("<null>");
  }

  testing_support::LogCapture log;
};
