// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "TestSupport.h"

namespace {

using Strings = std::vector<std::string>;

using RemoveAppdirTrailingBackslashTest = PlatformTest;

// Drives RemoveAppdirTrailingBackslash, which reads APPDIR, drops at most one final backslash and
// writes the rest to AppdirNoTrailingBackslash. Each table row sets up its own engine, makes the
// call, then checks the result code, the properties and the log. An empty directory and an engine
// error both give ERROR_INSTALL_FAILURE, but only the engine error leaves a log line.
TEST_F(RemoveAppdirTrailingBackslashTest, PublishesTheDirectoryLessOneFinalBackslash) {
  const struct {
    std::u16string appdir;
    const char* published;
  } cases[] = {
      {u"C:\\Program Files\\App\\", "C:\\\\Program Files\\\\App"},
      {u"C:\\Program Files\\App", "C:\\\\Program Files\\\\App"},
      {u"C:\\App\\\\", "C:\\\\App\\\\"},
      {u"C:\\", "C:"},
      {u"\\", ""},
      {u"C:/App/", "C:/App/"},
      {u"\\\\server\\share\\", "\\\\\\\\server\\\\share"},
      {u"C:\\\u00C9t\u00E9\\", "C:\\\\\\u{00C9}t\\u{00E9}"},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    engine.SetProperty(u"APPDIR", c.appdir);
    // The old value proves that the property is overwritten even when the result is empty, as for
    // a directory of a single backslash.
    engine.SetProperty(u"AppdirNoTrailingBackslash", u"old");
    EXPECT_EQ(RemoveAppdirTrailingBackslash(kSession), ERROR_SUCCESS) << c.published;
    EXPECT_EQ(Narrow(*engine.Property(u"AppdirNoTrailingBackslash")), c.published);
    EXPECT_TRUE(*engine.Property(u"APPDIR") == c.appdir) << "APPDIR is never written";
    EXPECT_EQ(engine.Count(Op::MsiSetProperty), 1);
    EXPECT_TRUE(engine.ReceivedMessages().empty());
  }
}

TEST_F(RemoveAppdirTrailingBackslashTest, AnEmptyOrUnsetDirectoryFailsSilentlyAndWritesNothing) {
  for (const bool set : {true, false}) {
    RowEngine engine;
    // The second pass leaves APPDIR unset; it reads as empty, so both passes must end alike.
    if (set) {
      engine.SetProperty(u"APPDIR", u"");
    }
    engine.SetProperty(u"AppdirNoTrailingBackslash", u"kept");
    EXPECT_EQ(RemoveAppdirTrailingBackslash(kSession), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(engine.Count(Op::MsiSetProperty), 0);
    EXPECT_EQ(Narrow(*engine.Property(u"AppdirNoTrailingBackslash")), "kept");
    EXPECT_TRUE(engine.ReceivedMessages().empty());
  }
}

TEST_F(RemoveAppdirTrailingBackslashTest, EngineFailuresEndTheCallWithTheServicesLine) {
  const struct {
    const char* label;
    Op op;
    // Counts calls of the same operation from 0: the size query is MsiGetProperty 0 and the value
    // read is 1.
    int nth;
    const char* line;
    // A refused write still counts as a call, hence 1 in the last row.
    int writes;
  } cases[] = {
      {"size query", Op::MsiGetProperty, 0,
       "ERROR: MsiGetProperty() with name: APPDIR returned: 6 while making initial size call", 0},
      {"value read", Op::MsiGetProperty, 1, "ERROR: MsiGetProperty() with name: APPDIR returned: 6", 0},
      {"write", Op::MsiSetProperty, 0,
       "ERROR: MsiSetProperty() with name: AppdirNoTrailingBackslash and value: C:\\\\App returned: 6", 1},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    engine.SetProperty(u"APPDIR", u"C:\\App\\");
    engine.Answer(c.op, c.nth, ERROR_INVALID_HANDLE);
    EXPECT_EQ(RemoveAppdirTrailingBackslash(kSession), ERROR_INSTALL_FAILURE) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line}) << c.label;
    EXPECT_EQ(engine.Count(Op::MsiSetProperty), c.writes) << c.label;
  }
}

TEST_F(RemoveAppdirTrailingBackslashTest, ASecondCallPublishesTheDirectoryAsItIsThen) {
  platform.SetProperty(u"APPDIR", u"C:\\One\\");
  EXPECT_EQ(RemoveAppdirTrailingBackslash(kSession), ERROR_SUCCESS);
  platform.SetProperty(u"APPDIR", u"D:\\Two\\");
  EXPECT_EQ(RemoveAppdirTrailingBackslash(kSession), ERROR_SUCCESS);
  EXPECT_EQ(PropertyOr(u"AppdirNoTrailingBackslash"), "D:\\\\Two");
  // Each directory has 7 units, so the read offers 8, one more for the terminator. The second pair
  // of reads shows that APPDIR is not remembered between calls.
  EXPECT_EQ(platform.Trace(), (Strings{"MsiGetPropertyW(APPDIR, 0) -> 234, 7", "MsiGetPropertyW(APPDIR, 8) -> 0, 7",
                                       "MsiSetPropertyW(AppdirNoTrailingBackslash, C:\\\\One) -> 0",
                                       "MsiGetPropertyW(APPDIR, 0) -> 234, 7", "MsiGetPropertyW(APPDIR, 8) -> 0, 7",
                                       "MsiSetPropertyW(AppdirNoTrailingBackslash, D:\\\\Two) -> 0"}));
}

}  // namespace
