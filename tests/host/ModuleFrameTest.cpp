// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "TestSupport.h"

namespace {

TEST(ModuleFrameTest, DllMainReturnsTrueForEveryReasonAndTouchesNothing) {
  StandInPlatform platform;
  // Besides the four reasons Windows passes, 7 and 0xFFFFFFFF show that an unknown reason gets the
  // same answer.
  for (const DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH, 7u,
                             0xFFFFFFFFu}) {
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << reason;
  }
  // One platform spans the whole loop.
  EXPECT_TRUE(platform.Trace().empty());
  EXPECT_EQ(platform.Allocations(), 0);
}

}  // namespace
