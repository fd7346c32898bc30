#pragma once
// SPDX-License-Identifier: MIT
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

// Whatever path a call took, it must leave nothing open on the engine it ran on. The trace names
// the call in a failure, as a table row has no other name here.
inline void ExpectNothingLeftOpen(const StandInPlatform& engine) {
  const std::string calls = ::testing::PrintToString(engine.Trace());
  EXPECT_EQ(engine.OpenRecords(), 0u) << calls;
  EXPECT_EQ(engine.OpenHandles(), 0u) << calls;
  EXPECT_EQ(engine.OpenAllocations(), 0u) << calls;
  EXPECT_TRUE(engine.Misuse().empty()) << ::testing::PrintToString(engine.Misuse()) << calls;
}

// A table row's own engine, checked like the fixture's when the row ends: the row's calls run on
// it, not on the fixture's.
class RowEngine : public StandInPlatform {
 public:
  RowEngine() = default;
  RowEngine(const RowEngine&) = delete;
  RowEngine& operator=(const RowEngine&) = delete;
  ~RowEngine() { ExpectNothingLeftOpen(*this); }
};

// Every test gets a fresh engine and platform; whatever path a call took, it must leave nothing open.
class PlatformTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ExpectNothingLeftOpen(platform);
    EXPECT_TRUE(platform.ForbiddenInScript().empty()) << ::testing::PrintToString(platform.ForbiddenInScript());
  }
  std::vector<std::string> Log() const { return NarrowAll(platform.LogLines()); }
  std::string PropertyOr(std::u16string_view name, const char* absent = "<unset>") const {
    const auto value = platform.Property(name);
    return value ? Narrow(*value) : absent;
  }

  static constexpr MSIHANDLE kSession = StandInPlatform::kSession;
  StandInPlatform platform;
};
