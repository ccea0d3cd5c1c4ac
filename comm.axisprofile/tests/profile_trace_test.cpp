/*
 * Checks the text that ProfileTrace::createTraceMsg builds: a constant prefix of name, type and
 * address, followed by a result text or a free message. setConstantProfileData has to run first,
 * because it creates the address part that updateDeviceAddress later rewrites. The last two tests
 * cover the 63-character limit and the separate text of each thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "comm/axisprofile/profile_trace.h"
#include "trace_capture.h"

using namespace comm::axisprofile;

TEST(ProfileTraceTest, PrefixAndAddressUpdates) {
  ProfileTrace sut;
  ASSERT_EQ(sut.setConstantProfileData("X1", APR_TYPE_SOE), APR_OK);
  EXPECT_STREQ(sut.createTraceMsg(APR_OK), "Name: X1; Type: SoE; Addr: 0");
  EXPECT_EQ(sut.updateDeviceAddress(1003), APR_OK);
  EXPECT_STREQ(sut.createTraceMsg(APR_OK), "Name: X1; Type: SoE; Addr: 1003");
  EXPECT_EQ(sut.updateDeviceAddress(7), APR_OK);
  EXPECT_STREQ(sut.createTraceMsg(APR_OK), "Name: X1; Type: SoE; Addr: 7");
  // Setting the constant data again rebuilds the whole prefix, so the address falls back from 7 to
  // 0; a type value without a known name prints as Unknown.
  sut.setConstantProfileData("Y", static_cast<AxisProfileType>(9));
  EXPECT_STREQ(sut.createTraceMsg(APR_OK), "Name: Y; Type: Unknown; Addr: 0");
}

TEST(ProfileTraceTest, NameContainingAddrOnlyTheLastOccurrenceIsReplaced) {
  ProfileTrace sut;
  sut.setConstantProfileData("Addr: 5", APR_TYPE_COE);
  // The prefix holds "Addr: " twice here, so a search from the front would overwrite the 5 inside
  // the name instead of the real address 0.
  sut.updateDeviceAddress(42);
  EXPECT_STREQ(sut.createTraceMsg(APR_OK), "Name: Addr: 5; Type: CoE; Addr: 42");
}

TEST(ProfileTraceTest, UpdateWithoutAddrPartFails) {
  ProfileTrace sut;
  // Without constant data there is no prefix yet, hence no address to replace.
  EXPECT_EQ(sut.updateDeviceAddress(1), APR_FAILED);
}

TEST(ProfileTraceTest, ResultTextsWithValueAndUnknownCodes) {
  ProfileTrace sut;
  sut.setConstantProfileData("A", APR_TYPE_COE);
  const std::string prefix = "Name: A; Type: CoE; Addr: 0";
  struct Case {
    AxisProfileResult result;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {APR_INVALID_ARGUMENT, "velocity", "Invalid argument: velocity"},
      {APR_INVALID_ARGUMENT, nullptr, "Invalid argument"},
      {APR_INVALID_ARGUMENT, "", "Invalid argument"},
      {APR_NOT_SUPPORTED, nullptr, "Unspecified error"},
      {APR_CMD_LOCKED, nullptr, "Command locked"},
      {APR_CMD_LOCKED, "Home", "Command Home is locked"},
      {APR_DL_ERROR, "DL_TIMEOUT", "Datalayer Error: DL_TIMEOUT"},
      {aprCode(0xF0FFFFFF), nullptr, "Unspecified error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(sut.createTraceMsg(c.result, c.value)), prefix + "; " + c.expected) << c.expected;
  }
  // APR_BUSY adds no result text, and the value passed with it is dropped too.
  EXPECT_EQ(std::string(sut.createTraceMsg(APR_BUSY, "ignored")), prefix);
}

TEST(ProfileTraceTest, LongMessageIsCutAt63CharactersWithOneWarning) {
  axprof_test::TraceCapture capture;
  ProfileTrace sut;
  sut.setConstantProfileData(std::string(14, 'n'), APR_TYPE_COE);  // a 40-character prefix
  ASSERT_EQ(std::strlen(sut.createTraceMsg(APR_OK)), 40u);
  const std::string message(30, 'm');
  // 40 prefix characters, 2 for the separator and 30 for the message make 72, so only 21 of the
  // m's survive. The std::string copy keeps this result apart from the next call.
  const std::string text = sut.createTraceMsg(message.c_str());
  EXPECT_EQ(text.size(), 63u);
  EXPECT_EQ(text.substr(0, 42), std::string(sut.createTraceMsg(APR_OK)) + "; ");
  EXPECT_EQ(capture.count("Following trace message is too long (will be truncated after 64 characters)"), 1u);
}

TEST(ProfileTraceTest, EachThreadKeepsItsOwnText) {
  ProfileTrace sut;
  sut.setConstantProfileData("T", APR_TYPE_COE);
  const char* mine = sut.createTraceMsg("main");
  std::string other;
  std::thread([&] { other = sut.createTraceMsg("other"); }).join();
  EXPECT_STREQ(mine, "Name: T; Type: CoE; Addr: 0; main");
  EXPECT_EQ(other, "Name: T; Type: CoE; Addr: 0; other");
}
