#pragma once
// SPDX-License-Identifier: MIT
#include "StandInPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// Whatever path a call took, it must leave nothing open on the engine it ran on: the one statement
// of it, for the fixture, each row's engine and the sweeps. The label and the trace name the call in
// a failure.
inline void ExpectNothingLeftOpen(const StandInPlatform& engine, const std::string& label = {}) {
  const std::string calls = label + (label.empty() ? "" : ": ") + ::testing::PrintToString(engine.Trace());
  EXPECT_EQ(engine.OpenRecords(), 0u) << calls;
  EXPECT_EQ(engine.OpenHandles(), 0u) << calls;
  EXPECT_EQ(engine.OpenAllocations(), 0u) << calls;
  EXPECT_TRUE(engine.Misuse().empty()) << ::testing::PrintToString(engine.Misuse()) << calls;
}

// A table row's own engine, checked like the fixture's when the row ends: the row's calls run on
// it, not on the fixture's. What it left open is checked here, not in the row.
class RowEngine : public StandInPlatform {
 public:
  explicit RowEngine(std::string label = {}) : label_(std::move(label)) {}
  RowEngine(const RowEngine&) = delete;
  RowEngine& operator=(const RowEngine&) = delete;
  ~RowEngine() { ExpectNothingLeftOpen(*this, label_); }

 private:
  std::string label_;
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
