// SPDX-License-Identifier: MIT
// The module keeps no state, so calls on separate sessions may run on many threads at once. Each
// thread drives its own stand-in engine; under ThreadSanitizer any state shared by the module shows.
#include "CustomActions.h"
#include "TestSupport.h"

#include <atomic>
#include <thread>

namespace {

TEST(ConcurrencyTest, EveryActionRunsOnManyThreadsAtOnce) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      StandInPlatform platform;
      const std::u16string port = t % 2 == 0 ? u"0" + std::u16string(1, static_cast<char16_t>(u'1' + t % 9)) : u"x";
      for (int round = 0; round < kRounds; ++round) {
        platform.SetProperty(u"LICENSE_SERVER_PORT", port);
        platform.SetProperty(u"APPDIR", u"C:\\Thread\\");
        platform.SetProperty(u"CustomActionData", u"tool.exe [x]");
        platform.SetExitCode(static_cast<DWORD>(t));
        bool ok = ValidatePortNumber(StandInPlatform::kSession) == ERROR_SUCCESS &&
                  RemoveAppdirTrailingBackslash(StandInPlatform::kSession) == ERROR_SUCCESS &&
                  LaunchProcessSync(StandInPlatform::kSession) == ERROR_SUCCESS &&
                  RefreshEnvironmentVariables(StandInPlatform::kSession) == ERROR_SUCCESS;
        // The quiet launch with its settings: the thread's own exit code counts as success.
        const std::string code = std::to_string(t);
        platform.SetProperty(u"CustomActionData", u"|timeout=60 success=" + std::u16string(code.begin(), code.end()) + u"| tool.exe");
        platform.SetProgram({{{standin::ProgramWrite::kOutput, "caf\xC3\xA9\n"}}});
        ok = ok && LaunchProcessSyncQuiet(StandInPlatform::kSession) == ERROR_SUCCESS &&
             platform.LogLines().back() == u"> caf\u00E9";
        const std::u16string verdict = t % 2 == 0 ? u"TRUE" : u"FALSE";
        if (!ok || *platform.Property(u"PortNumberValid") != verdict ||
            *platform.Property(u"AppdirNoTrailingBackslash") != u"C:\\Thread" ||
            Narrow(*platform.Property(u"LaunchProcessReturnValue")) != std::to_string(t)) {
          ++wrong;
        }
      }
      if (platform.OpenAllocations() != 0 || platform.OpenHandles() != 0 || platform.OpenRecords() != 0) {
        ++wrong;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
