#pragma once
#include "StandInPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using standin::Narrow;
using standin::Op;
using standin::RunMode;
using standin::StandInPlatform;

inline std::vector<std::string> NarrowAll(const std::vector<std::u16string>& texts) {
  std::vector<std::string> narrow;
  for (const auto& text : texts) {
    narrow.push_back(Narrow(text));
  }
  return narrow;
}

// Every test gets a fresh engine and platform; whatever path a call took, it must leave nothing open.
class PlatformTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ExpectNothingLeftOpen();
    EXPECT_TRUE(platform.ForbiddenInScript().empty()) << ::testing::PrintToString(platform.ForbiddenInScript());
  }
  void ExpectNothingLeftOpen() const {
    EXPECT_EQ(platform.OpenRecords(), 0u);
    EXPECT_EQ(platform.OpenHandles(), 0u);
    EXPECT_EQ(platform.OpenAllocations(), 0u);
    EXPECT_TRUE(platform.Misuse().empty()) << ::testing::PrintToString(platform.Misuse());
  }
  std::vector<std::string> Log() const { return NarrowAll(platform.LogLines()); }
  std::string PropertyOr(std::u16string_view name, const char* absent = "<unset>") const {
    const auto value = platform.Property(name);
    return value ? Narrow(*value) : absent;
  }

  static constexpr MSIHANDLE kSession = StandInPlatform::kSession;
  StandInPlatform platform;
};
