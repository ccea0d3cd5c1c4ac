/*
 * Pins the text that result codes, command states, axis states and axis command types are turned
 * into for messages. The conversions are called directly with raw numbers, including values at and
 * beyond the edges of each range. The fallback differs by function: unknown results give a
 * sentence, while states and types out of range give an empty string, not null.
 */
#include <gtest/gtest.h>

#include <string>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/cmd_result.h"

using namespace motion::core::cmd;

namespace {

// Lookup has to use the whole code, because low parts repeat: 0x110004 is STS_PENDING and
// 0xF0110004 is ERR_NOK.
TEST(CmdResultNames, EveryCodeHasItsNameAndOthersAreUnknown) {
  struct Case {
    CmdResult code;
    const char* name;
  } cases[] = {
      {0x110000, "STS_OK"},
      {0x110001, "STS_IN_WORK"},
      {0x110002, "STS_LOOKAHEAD_REQUIRED"},
      {0x110003, "STS_SWITCH_CMD"},
      {0x110004, "STS_PENDING"},
      {0x110005, "STS_PRE_WAIT_ACTIVE"},
      {0x110006, "STS_ADD_CMD_FINISHED"},
      {0x110007, "STS_INSERT_CMD"},
      {0x110008, "STS_MORE_CMDS_REQUIRED"},
      {0xF0110004, "ERR_NOK"},
      {0xF0110005, "ERR_NOT_IMPLEMENTED"},
      {0xF0110006, "ERR_UNKNOWNTYPE"},
      {0xF0110007, "ERR_JOB_REGISTER"},
      {0xF0110008, "ERR_JOB_ADD"},
      {0xF0110009, "ERR_JOB_PREP_FAILED"},
      {0xF011000A, "ERR_JOB_EXEC_FAILED"},
      {0xF011000B, "ERR_INVALID_CMD_STATE"},
      {0xF011000C, "ERR_INVALID_AXS_STATE"},
      {0xF011000D, "ERR_INVALID_KIN_STATE"},
      {0xF011000E, "ERR_WRONG_DATA_ID"},
      {0xF011000F, "ERR_PARAM_ERR_ID"},
      {0xF0110010, "ERR_OUT_OF_MEMORY"},
      {0xF0110011, "ERR_INVALID_POINTER"},
      {0xF0110012, "ERR_INVALID_MASTER"},
      {0xF0110013, "ERR_OBJ_MOVING"},
      {0xF0110014, "ERR_DEVICE_PROFILE"},
      {0xF0110015, "ERR_OBJECT"},
      {0xF0110016, "ERR_CREATE_COMMAND"},
      {0xF0110017, "ERR_CMD_IN_DISABLED"},
      {0xF0110018, "ERR_ANOTHER_CMD_ACTIVE"},
      {0xF0110019, "ERR_IPO"},
      {0xF011001A, "ERR_OPTION"},
      {0xF011001B, "ERR_OBJ_FACTORY"},
      {0xF011001C, "ERR_INVALID_AXS_TYPE"},
      {0xF011001D, "ERR_INVALID_PARAMS"},
      {0xF011001E, "ERR_START_SEC_AFTER_LAST_JOB"},
      {0xF011001F, "ERR_OPTION_NOT_ACTIVE"},
      {0xF0110020, "ERR_TIMEOUT"},
      // 1 to 3 of the failures are not used; neighbours of the ranges are unknown.
      {0xF0110001, "Unknown command status"},
      {0xF0110003, "Unknown command status"},
      {0xF0110021, "Unknown command status"},
      {0x110009, "Unknown command status"},
      {0x100000, "Unknown command status"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(cmdResultToString(c.code), c.name) << std::hex << c.code;
    // Bit 31 alone separates failure from success, so an unknown code is classified too:
    // 0xF0110021 is a failure and 0x110009 is not.
    EXPECT_EQ(isCmdFailure(c.code), (c.code & 0x80000000u) != 0);
  }
}

TEST(CmdResultNames, StatesAxisStatesAndAxisCommandTypes) {
  const char* states[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(cmdStateToString(i), states[i]);
  // Seven states occupy 0 to 6, so 7 is the first value outside, and the largest unsigned value
  // must not slip past the range check.
  EXPECT_STREQ(cmdStateToString(7u), "");
  EXPECT_STREQ(cmdStateToString(0xFFFFFFFFu), "");

  EXPECT_STREQ(axsStateToString(0), "DISABLED");
  EXPECT_STREQ(axsStateToString(10), "ERRORSTOP");
  EXPECT_STREQ(axsStateToString(13), "STOPPED");
  EXPECT_STREQ(axsStateToString(14), "");
  // The axis state is passed as a signed number, so the lower bound needs a check as well as the
  // upper one.
  EXPECT_STREQ(axsStateToString(-1), "");

  // Gaps inside the range, such as 21 and 29, read "undef", as does the last entry, 37. From 38 on
  // the name is empty.
  struct Case {
    std::uint32_t type;
    const char* name;
  } types[] = {{0, "undef"},         {1, "PosAbs"},   {2, "PosAdd"},     {3, "PosRel"},
               {4, "Power"},         {10, "Abort"},   {18, "Homing"},    {19, "Stop"},
               {20, "Torque"},       {21, "undef"},   {29, "undef"},     {30, "Dummy"},
               {35, "AxsCmdGenericProxy"}, {36, "StandStill"}, {37, "undef"}, {38, ""},
               {1000, ""}};
  for (const Case& c : types) EXPECT_STREQ(axs::getAxsCmdTypeName(c.type), c.name) << c.type;
}

}  // namespace
