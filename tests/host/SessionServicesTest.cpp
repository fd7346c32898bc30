// SPDX-License-Identifier: MIT
#include "SessionServices.h"
#include "TestSupport.h"
#include "UnsignedDecimal.h"

#include <string>

namespace {

using Strings = std::vector<std::string>;

using SessionServicesTest = PlatformTest;

// Covers the services that read and write session properties and log through the installer engine,
// along with the rendering of unsigned decimals. A read is a size query followed by one read into
// a buffer of the reported length plus one; a write is a single call. When the engine refuses
// either, the caller gets false and a log line is attempted. In immediate mode a failed write
// first reads MsiHiddenProperties, to decide whether the value may be shown. The tests inject
// failures by operation and call index, then compare the trace and the log as text.
TEST(UnsignedDecimalTest, WritesEveryValueAsUnsignedDigits) {
  const struct {
    std::uint32_t value;
    const char* text;
  } cases[] = {{0, "0"},           {7, "7"},
               {10, "10"},         {65535, "65535"},
               {2147483648u, "2147483648"}, {0xC0000005u, "3221225477"},
               {0xFFFFFFFFu, "4294967295"}};
  for (const auto& c : cases) {
    const DecimalText text = RenderUnsignedDecimal(c.value);
    EXPECT_EQ(Narrow(text.View()), c.text);
    const TerminatedText terminated = text;
    // Reading one unit past the view is allowed here because the converted text must carry a
    // terminator there, even after the longest rendering, the ten digits of 4294967295.
    EXPECT_EQ(terminated.Terminated()[terminated.View().size()], u'\0') << c.text;
  }
}

TEST_F(SessionServicesTest, ReadsAValueWithOneSizeQueryAndOneReadOfLengthPlusOne) {
  platform.SetProperty(u"APPDIR", u"C:\\App\\");
  WideText value;
  ASSERT_TRUE(GetSessionProperty(kSession, u"APPDIR", value));
  EXPECT_EQ(Narrow(value.View()), "C:\\\\App\\\\");
  // The size query offers no room, so 234 (more data) is its normal answer, not an error. The
  // reported length of 7 leaves out the terminator, which is why the read asks for 8.
  EXPECT_EQ(platform.Trace(), (Strings{"MsiGetPropertyW(APPDIR, 0) -> 234, 7",
                                       "MsiGetPropertyW(APPDIR, 8) -> 0, 7"}));
}

TEST_F(SessionServicesTest, DeliversValuesWholeUpToTheirFirstNul) {
  // This is 1,048,576 units, to show that a long value is not cut short.
  const std::u16string big(1 << 20, u'x');
  const struct {
    const char* label;
    std::u16string stored;
    // The stored text up to its first U+0000: five stored units, ab, U+0000, cd, are read as the
    // two units ab.
    std::u16string read;
  } cases[] = {
      {"empty", u"", u""},
      {"nul inside", std::u16string(u"ab\0cd", 5), u"ab"},
      {"nul first", std::u16string(u"\0cd", 3), u""},
      {"other scripts", u"\u0663\uFF10\u00B9", u"\u0663\uFF10\u00B9"},
      {"one mebi units", big, big},
  };
  for (const auto& c : cases) {
    platform.SetProperty(u"P", c.stored);
    WideText value;
    // Text already held must be replaced, not appended to; the rows that read as empty would
    // reveal a leftover.
    ASSERT_TRUE(value.Assign(u"held before"));
    ASSERT_TRUE(GetSessionProperty(kSession, u"P", value)) << c.label;
    EXPECT_TRUE(value.View() == c.read) << c.label;
    // The terminator has to follow the shortened text, not the end of what the engine delivered.
    EXPECT_EQ(value.Terminated()[value.Length()], u'\0') << c.label;
  }
  EXPECT_TRUE(platform.ReceivedMessages().empty());
}

TEST_F(SessionServicesTest, FindsTheFirstNulAnywhereInALongValue) {
  // Long values are searched in blocks; a U+0000 at any unit of a block, or in the tail, ends them.
  for (const std::size_t units : {std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{100}}) {
    for (std::size_t nul = 0; nul < units; ++nul) {
      std::u16string stored(units, u'\u0101');  // both bytes non-zero, unlike a NUL lane
      stored[nul] = u'\0';
      platform.SetProperty(u"P", stored);
      WideText value;
      ASSERT_TRUE(GetSessionProperty(kSession, u"P", value));
      ASSERT_EQ(value.Length(), nul) << units << " units, U+0000 at " << nul;
    }
  }
  const std::u16string high(64, u'\u8000');  // lanes with only the high bit set are not zero
  platform.SetProperty(u"P", high);
  WideText value;
  ASSERT_TRUE(GetSessionProperty(kSession, u"P", value));
  EXPECT_EQ(value.Length(), 64u);
}

TEST_F(SessionServicesTest, AnUnsetPropertyReadsAsEmptyWithABufferOfOneUnit) {
  WideText value;
  ASSERT_TRUE(value.Assign(u"stale"));
  // A reported length of 0 still leads to a read, with 0 + 1 = 1 unit, and that read clears the
  // stale text. The caller sees success and an empty value, so it cannot tell an unset property
  // from an empty one.
  ASSERT_TRUE(GetSessionProperty(kSession, u"NEVER_SET", value));
  EXPECT_EQ(value.Length(), 0u);
  EXPECT_EQ(platform.Trace(), (Strings{"MsiGetPropertyW(NEVER_SET, 0) -> 234, 0",
                                       "MsiGetPropertyW(NEVER_SET, 1) -> 0, 0"}));
}

TEST_F(SessionServicesTest, ASizeQueryThatDoesNotAnswerMoreDataFailsWithItsLine) {
  const struct {
    // Even 0, the success code, is a failure at this point, since the size query has to answer
    // 234. Codes are logged unsigned: 0x80070005 appears as 2147942405.
    std::uint32_t answer;
    const char* line;
  } cases[] = {
      {0, "ERROR: MsiGetProperty() with name: PORT returned: 0 while making initial size call"},
      {6, "ERROR: MsiGetProperty() with name: PORT returned: 6 while making initial size call"},
      {0x80070005u, "ERROR: MsiGetProperty() with name: PORT returned: 2147942405 while making initial size call"},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    engine.SetProperty(u"PORT", u"80");
    engine.Answer(Op::MsiGetProperty, 0, c.answer);
    WideText value;
    ASSERT_TRUE(value.Assign(u"kept"));
    EXPECT_FALSE(GetSessionProperty(kSession, u"PORT", value));
    // On failure the caller's text stays as it was, so the result must be checked before the value
    // is used.
    EXPECT_EQ(Narrow(value.View()), "kept");
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line});
    EXPECT_EQ(engine.Count(Op::MsiGetProperty), 1) << "no read after a failed size query";
  }
}

TEST_F(SessionServicesTest, AValueThatGrewAfterTheSizeQueryIsAFailureAndNotRetried) {
  platform.SetProperty(u"APPDIR", u"C:\\A");
  // The size query sees 4 units and leads to a buffer of 5. The value then becomes 9 units long,
  // so the read answers 234, which at this step is an error.
  platform.ChangeAfterSizeQuery(u"APPDIR", u"C:\\Longer");
  WideText value;
  ASSERT_TRUE(value.Assign(u"kept"));
  EXPECT_FALSE(GetSessionProperty(kSession, u"APPDIR", value));
  EXPECT_EQ(Narrow(value.View()), "kept");
  EXPECT_EQ(Log(), Strings{"ERROR: MsiGetProperty() with name: APPDIR returned: 234"});
  // One size query and one read; a retry would raise the count.
  EXPECT_EQ(platform.Count(Op::MsiGetProperty), 2);
}

TEST_F(SessionServicesTest, AFailedValueReadKeepsTheValueAndLogsTheCode) {
  platform.SetProperty(u"APPDIR", u"C:\\A");
  // Index 1 is the value read, as the size query before it is index 0.
  platform.Answer(Op::MsiGetProperty, 1, 1627);
  WideText value;
  EXPECT_FALSE(GetSessionProperty(kSession, u"APPDIR", value));
  EXPECT_EQ(value.Length(), 0u);
  EXPECT_EQ(Log(), Strings{"ERROR: MsiGetProperty() with name: APPDIR returned: 1627"});
}

TEST_F(SessionServicesTest, TheSessionHandleIsPassedOnUnchanged) {
  WideText value;
  // The engine knows only its own session and answers 6 to this handle. A service that put another
  // handle in its place could succeed here and would fail the test.
  EXPECT_FALSE(GetSessionProperty(kSession + 1, u"APPDIR", value));
  EXPECT_FALSE(SetSessionProperty(kSession + 1, u"APPDIR", u"x"));
  // Lines for another session do not reach this one's log.
  EXPECT_TRUE(platform.ReceivedMessages().empty());
  EXPECT_EQ(platform.Trace()[0], "MsiGetPropertyW(APPDIR, 0) -> 6 (not the session)");
}

TEST_F(SessionServicesTest, WritesAValueAndLogsNothing) {
  ASSERT_TRUE(SetSessionProperty(kSession, u"AppdirNoTrailingBackslash", u"C:\\App"));
  EXPECT_EQ(PropertyOr(u"AppdirNoTrailingBackslash"), "C:\\\\App");
  EXPECT_EQ(platform.Trace(), Strings{"MsiSetPropertyW(AppdirNoTrailingBackslash, C:\\\\App) -> 0"});
  ASSERT_TRUE(SetSessionProperty(kSession, u"AppdirNoTrailingBackslash", u""));
  EXPECT_EQ(PropertyOr(u"AppdirNoTrailingBackslash"), "");
}

TEST_F(SessionServicesTest, AFailedWriteLogsNameValueAndCodeOnceWithoutRetry) {
  const struct {
    std::u16string name;
    std::u16string value;
    std::uint32_t answer;
    const char* line;
  } cases[] = {
      {u"PortNumberValid", u"TRUE", 1627,
       "ERROR: MsiSetProperty() with name: PortNumberValid and value: TRUE returned: 1627"},
      {u"", u"", 87, "ERROR: MsiSetProperty() with name:  and value:  returned: 87"},
      {u"P", u"[ProductName] {x} [\\]", 0xFFFFFFFFu,
       "ERROR: MsiSetProperty() with name: P and value: [ProductName] {x} [\\\\] returned: 4294967295"},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    // Gives [ProductName] something to expand to. If the value were logged without escaping, the
    // line would contain Replaced instead of the bracketed text.
    engine.SetProperty(u"ProductName", u"Replaced");
    engine.Answer(Op::MsiSetProperty, 0, c.answer);
    EXPECT_FALSE(SetSessionProperty(kSession, TerminatedText(c.name.c_str(), c.name.size()),
                                    TerminatedText(c.value.c_str(), c.value.size())));
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line});
    EXPECT_EQ(engine.Count(Op::MsiSetProperty), 1);
  }
}

// How a failed write shows the value of a property that MsiHiddenProperties may list.
struct HiddenCase {
  const char* label;
  const char16_t* list;  // nullptr: MsiHiddenProperties unset
  int failingRead;       // -1: none; 0: the list's size query fails; 1: its value read fails
  RunMode mode;
  // True where ten asterisks must stand in for the value. A list that cannot be read masks too,
  // because the property might be on it.
  bool masked;
};

// An item hides the property only if it equals the whole name between semicolons, with the same
// letter case and no blanks. In the two rows with a failing read the list holds only Other, so
// their masking comes from the failure and not from a match.
const HiddenCase kHiddenCases[] = {
    {"no list", nullptr, -1, RunMode::Immediate, false},
    {"listed alone", u"Secret", -1, RunMode::Immediate, true},
    {"first of the list", u"Secret;Other", -1, RunMode::Immediate, true},
    {"last of the list", u"Other;Secret", -1, RunMode::Immediate, true},
    {"inside the list", u"A;Secret;B", -1, RunMode::Immediate, true},
    {"empty items around it", u";;Secret;", -1, RunMode::Immediate, true},
    {"other letter case", u"secret;SECRET", -1, RunMode::Immediate, false},
    {"names that contain it or that it contains", u"Secrets;MySecret;Secre;ecret", -1, RunMode::Immediate, false},
    {"an item with a blank", u"Other; Secret", -1, RunMode::Immediate, false},
    {"list size query fails", u"Other", 0, RunMode::Immediate, true},
    {"list read fails", u"Other", 1, RunMode::Immediate, true},
    // In the script the list cannot be read: the value is shown as held.
    {"deferred", u"Secret", -1, RunMode::Scheduled, false},
    {"rollback", u"Secret", -1, RunMode::Rollback, false},
    {"commit", u"Secret", -1, RunMode::Commit, false},
};

TEST_F(SessionServicesTest, AFailedWriteHidesTheValueOfAHiddenPropertyAndOnlyThat) {
  for (const HiddenCase& c : kHiddenCases) {
    RowEngine engine(c.label);
    engine.SetRunMode(c.mode);
    if (c.list != nullptr) {
      engine.SetProperty(u"MsiHiddenProperties", c.list);
    }
    engine.Answer(Op::MsiSetProperty, 0, 1627);
    if (c.failingRead >= 0) {
      engine.Answer(Op::MsiGetProperty, c.failingRead, 1627);
    }
    EXPECT_FALSE(SetSessionProperty(kSession, u"Secret", u"hunter2")) << c.label;
    // This compares the whole log, so a failed read of the list must not add a line of its own.
    EXPECT_EQ(NarrowAll(engine.LogLines()),
              Strings{std::string("ERROR: MsiSetProperty() with name: Secret and value: ") +
                      (c.masked ? "**********" : "hunter2") + " returned: 1627"})
        << c.label;
    // In the script only the write itself, which this test makes on purpose, is not allowed.
    EXPECT_EQ(engine.ForbiddenInScript(),
              c.mode == RunMode::Immediate ? Strings{} : Strings{"MsiSetPropertyW(Secret, hunter2)"})
        << c.label;
    // Reading the list takes two calls, a size query and a read, even when it is unset. A failed
    // size query stops after one, and outside immediate mode the list is not asked for at all.
    EXPECT_EQ(engine.Count(Op::MsiGetProperty), c.mode == RunMode::Immediate ? (c.failingRead == 0 ? 1 : 2) : 0)
        << c.label;
  }
}

TEST_F(SessionServicesTest, AListThatCannotBeReadForWantOfMemoryHides) {
  platform.Answer(Op::MsiSetProperty, 0, 1627);
  platform.FailAllocation(0);  // the first allocation on the failure path is the list's buffer
  EXPECT_FALSE(SetSessionProperty(kSession, u"Secret", u"hunter2"));
  // Lack of memory is treated like a failed list read: the value is masked and the line is still
  // written.
  EXPECT_EQ(Log(), Strings{"ERROR: MsiSetProperty() with name: Secret and value: ********** returned: 1627"});
}

TEST_F(SessionServicesTest, LogLinesReachTheEngineWithFormattingBracketsEscaped) {
  const struct {
    std::u16string text;
    // What the engine receives, with backslashes doubled by Narrow. Each bracket or brace is
    // wrapped as [\x], so an opening bracket travels as [\[], while a lone backslash passes
    // through unchanged.
    const char* field;
  } cases[] = {
      {u"plain", "plain"},
      {u"[ProductName]", "[\\\\[]ProductName[\\\\]]"},
      {u"{{x}}", "[\\\\{][\\\\{]x[\\\\}][\\\\}]"},
      {u"[\\]", "[\\\\[]\\\\[\\\\]]"},
      {u"", ""},
  };
  platform.SetProperty(u"ProductName", u"Replaced");
  for (const auto& c : cases) {
    EXPECT_TRUE(LogSessionMessage(kSession, c.text));
    EXPECT_EQ(Narrow(platform.ReceivedMessages().back()), c.field);
    EXPECT_TRUE(platform.LogLines().back() == c.text) << "the log shows the text as held: " << c.field;
  }
}

TEST_F(SessionServicesTest, LoggingCreatesSendsAndClosesOneRecord) {
  EXPECT_TRUE(LogSessionMessage(kSession, u"hello"));
  // The text goes into field 0, which the engine treats as a format template; that is why brackets
  // need escaping. The record is closed only after the message has been processed.
  EXPECT_EQ(platform.Trace(), (Strings{"MsiCreateRecord(1) -> record", "MsiRecordSetStringW(record, 0, hello) -> 0",
                                       "MsiProcessMessage(INFO, record) -> 1", "MsiCloseHandle(record) -> 0"}));
}

TEST_F(SessionServicesTest, LoggingIsBestEffort) {
  const struct {
    const char* label;
    Op op;
    std::uint32_t answer;
    // With no record, the field call still runs on handle 0 and answers 6, and there is nothing to
    // close. Once a record exists it is closed on every one of these paths, and a failed field
    // call skips the message.
    std::vector<std::string> trace;
  } cases[] = {
      {"no record", Op::MsiCreateRecord, 0,
       {"MsiCreateRecord(1) -> 0", "MsiRecordSetStringW(0, 0, hello) -> 6"}},
      {"field not set", Op::MsiRecordSetString, 1,
       {"MsiCreateRecord(1) -> record", "MsiRecordSetStringW(record, 0, hello) -> 1", "MsiCloseHandle(record) -> 0"}},
      {"silent install", Op::MsiProcessMessage, 0,
       {"MsiCreateRecord(1) -> record", "MsiRecordSetStringW(record, 0, hello) -> 0",
        "MsiProcessMessage(INFO, record) -> 0", "MsiCloseHandle(record) -> 0"}},
      {"refused", Op::MsiProcessMessage, static_cast<std::uint32_t>(-1),
       {"MsiCreateRecord(1) -> record", "MsiRecordSetStringW(record, 0, hello) -> 0",
        "MsiProcessMessage(INFO, record) -> 4294967295", "MsiCloseHandle(record) -> 0"}},
  };
  for (const auto& c : cases) {
    RowEngine engine(c.label);
    engine.Answer(c.op, 0, c.answer);
    // An answer of 0 from MsiProcessMessage counts as not logged, just like -1, which the trace
    // shows as 4294967295.
    EXPECT_FALSE(LogSessionMessage(kSession, u"hello")) << c.label;
    EXPECT_EQ(engine.Trace(), c.trace) << c.label;
  }
}

TEST_F(SessionServicesTest, APropertyServiceThatCannotLogStillReportsItsFailure) {
  platform.Answer(Op::MsiSetProperty, 0, 1627);
  // Without a record no line can be sent, so the false result is the caller's only sign that the
  // write failed.
  platform.Answer(Op::MsiCreateRecord, 0, 0);
  EXPECT_FALSE(SetSessionProperty(kSession, u"P", u"v"));
  EXPECT_TRUE(platform.ReceivedMessages().empty());
}

}  // namespace
