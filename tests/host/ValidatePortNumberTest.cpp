// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "TestSupport.h"

namespace {

using Strings = std::vector<std::string>;

using ValidatePortNumberTest = PlatformTest;

// Checks ValidatePortNumber, which first sets PortNumberValid to FALSE, then reads
// LICENSE_SERVER_PORT and, for a good port, writes it back in plain decimal before setting
// PortNumberValid to TRUE. Starting with FALSE keeps an earlier TRUE from surviving a call that
// stops later on. A rejected port is not an error: the call returns ERROR_SUCCESS and the verdict
// is in the property. An engine failure instead gives ERROR_INSTALL_FAILURE and a log line.
TEST_F(ValidatePortNumberTest, GivesTheVerdictAndRewritesValidPortsInPlainDecimal) {
  const struct {
    std::u16string port;
    // A valid port is one to five ASCII digits with a value of at most 65535, and 0 is accepted.
    // Length and value both count: 00080 passes, 000080 fails for its sixth digit although it also
    // means 80, and 99999 fits in five digits but is too large.
    bool valid;
    const char* canonical;  // for a valid port; a rejected one keeps its text
  } cases[] = {
      {u"80", true, "80"},
      {u"080", true, "80"},
      {u"00080", true, "80"},
      {u"0", true, "0"},
      {u"00000", true, "0"},
      {u"65535", true, "65535"},
      {u"1", true, "1"},
      {u"65536", false, nullptr},
      {u"99999", false, nullptr},
      {u"123456", false, nullptr},
      {u"000080", false, nullptr},
      {u"8o", false, nullptr},
      {u" 80", false, nullptr},
      {u"80 ", false, nullptr},
      {u"+80", false, nullptr},
      {u"-1", false, nullptr},
      {u"8.0", false, nullptr},
      {u"0x50", false, nullptr},
      {u"", false, nullptr},
      {u"8\u00B9", false, nullptr},         // superscript one
      {u"\uFF18\uFF10", false, nullptr},    // fullwidth 80
      {u"\u0668\u0660", false, nullptr},    // Arabic-Indic 80
      {u"8/", false, nullptr},              // the units either side of the digits
      {u"8:", false, nullptr},
      {std::u16string(u"8\0x", 3), true, "8"},  // the value ends at its first U+0000
      {std::u16string(100000, u'0'), false, nullptr},
  };
  for (const auto& c : cases) {
    // Twelve units are enough to name a row and keep the one with 100,000 zeros from flooding a
    // failure message.
    const std::string label = Narrow(c.port.substr(0, 12));
    RowEngine engine(label);
    engine.SetProperty(u"LICENSE_SERVER_PORT", c.port);
    engine.SetProperty(u"PortNumberValid", u"TRUE");  // left by an earlier call
    EXPECT_EQ(ValidatePortNumber(kSession), ERROR_SUCCESS) << label;
    const std::u16string read = c.port.substr(0, c.port.find(u'\0'));
    if (c.valid) {
      EXPECT_EQ(Narrow(*engine.Property(u"PortNumberValid")), "TRUE") << label;
      EXPECT_EQ(Narrow(*engine.Property(u"LICENSE_SERVER_PORT")), c.canonical) << label;
      // The three writes are FALSE, the port and TRUE; a rejection makes only the first.
      EXPECT_EQ(engine.Count(Op::MsiSetProperty), 3) << label;
    } else {
      EXPECT_EQ(Narrow(*engine.Property(u"PortNumberValid")), "FALSE") << label;
      EXPECT_TRUE(*engine.Property(u"LICENSE_SERVER_PORT") == c.port) << label;
      EXPECT_EQ(engine.Count(Op::MsiSetProperty), 1) << label;
    }
    EXPECT_TRUE(engine.ReceivedMessages().empty()) << label;
  }
}

TEST_F(ValidatePortNumberTest, CallsTheEngineInOrderAndRewritesEvenACanonicalPort) {
  platform.SetProperty(u"LICENSE_SERVER_PORT", u"80");
  EXPECT_EQ(ValidatePortNumber(kSession), ERROR_SUCCESS);
  // The port is written before TRUE, so a TRUE is not published until the plain decimal text is in
  // place. The text 80 has 2 units, so the read offers 3.
  EXPECT_EQ(platform.Trace(), (Strings{"MsiSetPropertyW(PortNumberValid, FALSE) -> 0",
                                       "MsiGetPropertyW(LICENSE_SERVER_PORT, 0) -> 234, 2",
                                       "MsiGetPropertyW(LICENSE_SERVER_PORT, 3) -> 0, 2",
                                       "MsiSetPropertyW(LICENSE_SERVER_PORT, 80) -> 0",
                                       "MsiSetPropertyW(PortNumberValid, TRUE) -> 0"}));
}

TEST_F(ValidatePortNumberTest, AnUnsetPortIsRejected) {
  EXPECT_EQ(ValidatePortNumber(kSession), ERROR_SUCCESS);
  EXPECT_EQ(PropertyOr(u"PortNumberValid"), "FALSE");
  // A rejection does not write the port, so an unset one is not created as an empty property.
  EXPECT_EQ(PropertyOr(u"LICENSE_SERVER_PORT"), "<unset>");
}

TEST_F(ValidatePortNumberTest, EachEngineFailureEndsTheCallWhereItHappens) {
  const struct {
    const char* label;
    Op op;
    int nth;
    const char* line;
    // The verdict and port left behind show how far the call got, as nothing is rolled back. If
    // the first write fails, the earlier TRUE remains, so the result code has to be checked before
    // the property. If the last one fails, the port already reads 80 but the verdict is still
    // FALSE.
    const char* verdict;
    const char* port;
    int calls;  // engine property calls made in all, the failure line's read of MsiHiddenProperties aside
  } cases[] = {
      {"first write", Op::MsiSetProperty, 0,
       "ERROR: MsiSetProperty() with name: PortNumberValid and value: FALSE returned: 1627", "TRUE", "080", 1},
      {"size query", Op::MsiGetProperty, 0,
       "ERROR: MsiGetProperty() with name: LICENSE_SERVER_PORT returned: 1627 while making initial size call",
       "FALSE", "080", 2},
      {"value read", Op::MsiGetProperty, 1,
       "ERROR: MsiGetProperty() with name: LICENSE_SERVER_PORT returned: 1627", "FALSE", "080", 3},
      {"write-back", Op::MsiSetProperty, 1,
       "ERROR: MsiSetProperty() with name: LICENSE_SERVER_PORT and value: 80 returned: 1627", "FALSE", "080", 4},
      {"final write", Op::MsiSetProperty, 2,
       "ERROR: MsiSetProperty() with name: PortNumberValid and value: TRUE returned: 1627", "FALSE", "80", 5},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    engine.SetProperty(u"LICENSE_SERVER_PORT", u"080");
    engine.SetProperty(u"PortNumberValid", u"TRUE");
    engine.Answer(c.op, c.nth, 1627);
    EXPECT_EQ(ValidatePortNumber(kSession), ERROR_INSTALL_FAILURE) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line}) << c.label;
    EXPECT_EQ(Narrow(*engine.Property(u"PortNumberValid")), c.verdict) << c.label;
    EXPECT_EQ(Narrow(*engine.Property(u"LICENSE_SERVER_PORT")), c.port) << c.label;
    int calls = 0;
    for (const std::string& call : engine.Trace()) {
      // Finding the prefix with rfind at position 0 is a starts-with test.
      const bool propertyCall = call.rfind("MsiGetPropertyW(", 0) == 0 || call.rfind("MsiSetPropertyW(", 0) == 0;
      // A failed write also looks up the hidden list, which would add two reads. Leaving those
      // out, the final write is call 5: FALSE, size query, read, port, TRUE.
      calls += propertyCall && call.find("MsiHiddenProperties") == std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(calls, c.calls) << c.label;
  }
}

TEST_F(ValidatePortNumberTest, ASecondCallOnTheCanonicalTextGivesTheSameVerdict) {
  platform.SetProperty(u"LICENSE_SERVER_PORT", u"00443");
  EXPECT_EQ(ValidatePortNumber(kSession), ERROR_SUCCESS);
  // The first call turned 00443 into 443, so this one works on its own output and must leave it
  // unchanged.
  EXPECT_EQ(ValidatePortNumber(kSession), ERROR_SUCCESS);
  EXPECT_EQ(PropertyOr(u"LICENSE_SERVER_PORT"), "443");
  EXPECT_EQ(PropertyOr(u"PortNumberValid"), "TRUE");
  platform.SetProperty(u"LICENSE_SERVER_PORT", u"http");
  EXPECT_EQ(ValidatePortNumber(kSession), ERROR_SUCCESS);
  EXPECT_EQ(PropertyOr(u"PortNumberValid"), "FALSE") << "a TRUE never outlives a rejection";
}

}  // namespace
