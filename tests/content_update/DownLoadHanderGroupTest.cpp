#include "content_update/DownLoadHanderGroup.h"

#include <gtest/gtest.h>

#include "content_update/DownloadFixture.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"

namespace {

using namespace ThirdParty::DownloadSystem;
using testing_support::FaultServer;

class DownLoadHanderGroupTest : public DownloadFixture {};

// Real downloads, one of them failing for good: the group sums the bytes of
// every request, counts the failed one as finished, completes once and
// takes itself off the service.
TEST_F(DownLoadHanderGroupTest, FollowsRealDownloadsToTheEnd) {
  testing_support::TempDir www;
  std::uint64_t total = 0;
  for (int i = 1; i <= 5; ++i) {
    testing_support::WriteFile(www / ("f" + std::to_string(i)), std::string(i * 1000, 'x'));
    total += i * 1000;
  }
  testing_support::NginxServer nginx(www.path());
  auto group = std::make_shared<DownLoadHanderGroup>();
  for (int i = 1; i <= 5; ++i) group->AddHander(Download(nginx.url() + "/f" + std::to_string(i)));
  group->AddHander(Download(nginx.url() + "/missing", {}, 1));
  int done = 0;
  group->OnCallBack = [&] { ++done; };
  group->StartUpdate();
  ASSERT_TRUE(PumpUntil([&] { return done > 0; }));
  EXPECT_EQ(group->finishCount, 6);
  // The 404 body counts too: it is what the request received.
  EXPECT_GE(group->size, total);
  EXPECT_EQ(group->size, total + group->DownloadHanders[5]->HttpRequestOperation->webRequest()->downloadedBytes());
  Pump();
  Pump();
  EXPECT_EQ(done, 1);
}

TEST_F(DownLoadHanderGroupTest, EmptyGroupsCompleteOnTheirFirstStepAndNoneIsPassedOver) {
  auto first = std::make_shared<DownLoadHanderGroup>(), second = std::make_shared<DownLoadHanderGroup>();
  int firstDone = 0, secondDone = 0;
  first->OnCallBack = [&] { ++firstDone; };
  second->OnCallBack = [&] { ++secondDone; };
  first->Update();  // not started: nothing
  EXPECT_EQ(firstDone, 0);
  first->StartUpdate();
  second->StartUpdate();
  Pump();
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(secondDone, 1);
  EXPECT_EQ(first->size, 0u);
  EXPECT_EQ(first->finishCount, 0);
  Pump();
  EXPECT_EQ(firstDone + secondDone, 2);
}

// The flag is cleared before the action runs: an action that starts its own
// group again keeps it running for one more completion.
TEST_F(DownLoadHanderGroupTest, AnActionThatRestartsItsGroup) {
  auto group = std::make_shared<DownLoadHanderGroup>();
  int done = 0;
  group->OnCallBack = [&] {
    if (++done == 1) group->StartUpdate();
  };
  group->StartUpdate();
  Pump();
  EXPECT_EQ(done, 1);
  Pump();
  EXPECT_EQ(done, 2);
  Pump();
  EXPECT_EQ(done, 2);
  group->OnCallBack = nullptr;  // the action holds the group
}

// Speed is sampled only when more than one second of frame time has passed
// since the last sample, over the whole interval; the first sample starts at 0.
TEST_F(DownLoadHanderGroupTest, SpeedSamplesOverIntervalsLongerThanOneSecond) {
  FaultServer faults;
  auto done = Download(faults.url() + "/bytes/1000");
  auto stalled = Download(faults.url() + "/stall/5000", {}, 1, 1000);
  ASSERT_TRUE(RequestEnded(done));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return stalled->HttpRequestOperation->webRequest()->downloadedBytes() == 1024; }));
  auto group = std::make_shared<DownLoadHanderGroup>();
  group->AddHander(done);
  group->AddHander(stalled);
  group->StartUpdate();
  struct Step {
    float dt;
    float speed;
  };
  for (auto [dt, speed] : {Step{0.5f, 0.0f}, Step{0.5f, 0.0f}, Step{0.25f, 2024 / 1.25f}, Step{1.0f, 2024 / 1.25f}, Step{0.5f, 0.0f}}) {
    Pump(dt);
    EXPECT_EQ(group->size, 2024u);
    EXPECT_EQ(group->finishCount, 1);
    EXPECT_FLOAT_EQ(group->speed, speed) << engine::Time::time();
  }
}

}  // namespace
