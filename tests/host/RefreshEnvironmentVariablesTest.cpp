// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "TestSupport.h"

namespace {

TEST(RefreshEnvironmentVariablesTest, BroadcastsOnceAndSucceedsWhateverTheBroadcastDoes) {
  for (const LRESULT broadcastResult : {LRESULT{1}, LRESULT{0}}) {
    for (const MSIHANDLE session : {StandInPlatform::kSession, MSIHANDLE{0}, MSIHANDLE{0xFFFFFFFFu}}) {
      StandInPlatform platform;
      platform.SetBroadcastResult(broadcastResult);
      EXPECT_EQ(RefreshEnvironmentVariables(session), ERROR_SUCCESS);
      // An ASSERT, because the next line takes a reference to element 0 and must not run on an
      // empty list.
      ASSERT_EQ(platform.Broadcasts().size(), 1u);
      const standin::Broadcast& broadcast = platform.Broadcasts()[0];
      EXPECT_EQ(broadcast.window, HWND_BROADCAST);
      EXPECT_EQ(broadcast.message, 0x001Au);
      EXPECT_EQ(broadcast.wParam, 0u);
      EXPECT_EQ(Narrow(broadcast.area), "Environment");
      EXPECT_EQ(broadcast.flags, 0x0002u);
      EXPECT_EQ(broadcast.timeout, 5000u);
      EXPECT_TRUE(broadcast.resultLocationGiven);
      // Nothing but the broadcast: no property, no log line, no allocation.
      EXPECT_EQ(platform.Ops(), std::vector<Op>{Op::SendMessageTimeout});
      EXPECT_EQ(platform.Allocations(), 0);
    }
  }
}

TEST(RefreshEnvironmentVariablesTest, TwoCallsBroadcastTwiceAlike) {
  StandInPlatform platform;
  EXPECT_EQ(RefreshEnvironmentVariables(StandInPlatform::kSession), ERROR_SUCCESS);
  EXPECT_EQ(RefreshEnvironmentVariables(StandInPlatform::kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Broadcasts().size(), 2u);
  // Equal trace entries show that the second call does not depend on the first.
  EXPECT_EQ(platform.Trace()[0], platform.Trace()[1]);
  EXPECT_EQ(platform.Broadcasts()[0].area, platform.Broadcasts()[1].area);
  EXPECT_EQ(platform.Broadcasts()[0].flags, platform.Broadcasts()[1].flags);
}

}  // namespace
