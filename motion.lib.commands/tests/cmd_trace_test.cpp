/*
 * Pins the exact text CmdTrace gives for command results. convertCmdResultToText turns a code and
 * up to three optional texts into a phrase; createTraceMsg joins the prefix set by init, the
 * frame's ID, the kinematics and axis names and that phrase with semicolons. The result code
 * decides which object names appear. The tests also cover what survives between messages, above
 * all an axis name that lasts for one message, and where the prefix and the whole message are cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame_double.h"
#include "motion/core/cmd/cmd_trace.h"

using namespace motion::core::cmd;

namespace {

// Shows which of the three texts a code uses and what it says when they are absent.
// ERR_INVALID_CMD_STATE is the involved one: a with b gives a transition, even when c is set, a
// with c alone gives the actual and the expected state, and without a the bare phrase remains.
TEST(CmdTrace, TextOfEveryCodeWithAndWithoutArguments) {
  struct Case {
    CmdResult code;
    const char* a;
    const char* b;
    const char* c;
    std::string text;
  } cases[] = {
      {ERR_NOT_IMPLEMENTED, nullptr, nullptr, nullptr, "Unimplemented case reached"},
      {ERR_JOB_REGISTER, nullptr, nullptr, nullptr, "Job Input/Output registration failed"},
      {ERR_JOB_ADD, nullptr, nullptr, nullptr, "Adding job to joblist failed"},
      {ERR_JOB_PREP_FAILED, "j1", nullptr, nullptr, "Running preparation joblist failed, failing job: j1"},
      {ERR_JOB_PREP_FAILED, nullptr, nullptr, nullptr, "Running preparation joblist failed, failing job: UNKNWON"},
      {ERR_JOB_EXEC_FAILED, nullptr, nullptr, nullptr, "Running execution joblist failed, failing job: UNKNWON"},
      {ERR_INVALID_CMD_STATE, "DONE", "ACTIVE", "x", "CmdState transition failed: DONE -> ACTIVE"},
      {ERR_INVALID_CMD_STATE, "DONE", nullptr, "INBUFFER", "Invalid CmdState (Act: DONE Exp: INBUFFER)"},
      {ERR_INVALID_CMD_STATE, "DONE", nullptr, nullptr, "Invalid CmdState"},
      {ERR_INVALID_CMD_STATE, nullptr, "ACTIVE", "INBUFFER", "Invalid CmdState"},
      {ERR_INVALID_AXS_STATE, "STANDSTILL", nullptr, nullptr, "Invalid AxsState: STANDSTILL"},
      {ERR_INVALID_AXS_STATE, nullptr, nullptr, nullptr, "Invalid AxsState"},
      {ERR_INVALID_KIN_STATE, "READY", nullptr, nullptr, "Invalid KinState: READY"},
      {ERR_INVALID_KIN_STATE, nullptr, nullptr, nullptr, "Invalid KinState"},
      {ERR_WRONG_DATA_ID, nullptr, nullptr, nullptr, "Wrong command data (IContainer) ID"},
      {ERR_OUT_OF_MEMORY, nullptr, nullptr, nullptr, "Out of memory"},
      {ERR_INVALID_POINTER, "m_x", nullptr, nullptr, "m_x is nullptr"},
      {ERR_INVALID_POINTER, nullptr, nullptr, nullptr, "Nullptr detected"},
      {ERR_INVALID_MASTER, nullptr, nullptr, nullptr, "Invalid master"},
      {ERR_DEVICE_PROFILE, nullptr, nullptr, nullptr, "AxisProfile request failed"},
      {ERR_OBJECT, "Axis", nullptr, nullptr, "Axis returned error"},
      {ERR_OBJECT, nullptr, nullptr, nullptr, "MotionObject returned error"},
      {ERR_CREATE_COMMAND, "PosAbs", nullptr, nullptr, "Could not create command PosAbs"},
      {ERR_CREATE_COMMAND, nullptr, nullptr, nullptr, "Could not create command"},
      {ERR_IPO, "IpoVAJ", nullptr, nullptr, "IpoVAJ returned error"},
      {ERR_IPO, nullptr, nullptr, nullptr, "Interpolator returned error"},
      {ERR_NOK, "ignored", nullptr, nullptr, "Unspecified error"},
      {ERR_TIMEOUT, nullptr, nullptr, nullptr, "Unspecified error"},
      {0xF0119999u, nullptr, nullptr, nullptr, "Unspecified error"},
  };
  for (const Case& c : cases) {
    char buffer[256];
    const int n = CmdTrace::convertCmdResultToText(c.code, buffer, sizeof(buffer), c.a, c.b, c.c);
    EXPECT_EQ(std::string(buffer), c.text) << std::hex << c.code;
    EXPECT_EQ(n, static_cast<int>(c.text.size()));
  }
  // A small buffer keeps snprintf's rules: cut and terminated, full length answered.
  char small[8];
  // The text has 13 characters; 8 bytes hold 7 of them and the NUL, so the answer exceeds what was
  // stored and must not be used as the stored length.
  EXPECT_EQ(CmdTrace::convertCmdResultToText(ERR_OUT_OF_MEMORY, small, sizeof(small)), 13);
  EXPECT_STREQ(small, "Out of ");
}

// Frame, axis and kinematics are set for each row, so a name absent from the expected text was
// left out because of the code. STS_IN_WORK drops both names and the text argument, while STS_OK
// keeps both names.
TEST(CmdTrace, MessageCarriesPrefixIdAndTheNamesTheResultAsksFor) {
  cmdtest::FrameDouble frame(17);
  struct Case {
    CmdResult code;
    const char* a;
    std::string text;
  } cases[] = {
      {ERR_INVALID_AXS_STATE, "STANDSTILL", "PosAbs; buffered; ID=17; Axs=X1; Invalid AxsState: STANDSTILL"},
      {ERR_INVALID_AXS_STATE, "", "PosAbs; buffered; ID=17; Axs=X1; Invalid AxsState"},
      {STS_OK, nullptr, "PosAbs; buffered; ID=17; Kin=K1; Axs=X1"},
      {STS_IN_WORK, "text", "PosAbs; buffered; ID=17"},
      {ERR_OBJECT, nullptr, "PosAbs; buffered; ID=17; Kin=K1; Axs=X1; MotionObject returned error"},
      {ERR_INVALID_MASTER, nullptr, "PosAbs; buffered; ID=17; Kin=K1; Axs=X1; Invalid master"},
      {ERR_INVALID_KIN_STATE, nullptr, "PosAbs; buffered; ID=17; Kin=K1; Invalid KinState"},
      {ERR_DEVICE_PROFILE, nullptr, "PosAbs; buffered; ID=17; Axs=X1; AxisProfile request failed"},
      {ERR_CREATE_COMMAND, "Stop", "PosAbs; buffered; ID=17; Axs=X1; Could not create command Stop"},
      {ERR_JOB_ADD, nullptr, "PosAbs; buffered; ID=17; Adding job to joblist failed"},
  };
  for (const Case& c : cases) {
    CmdTrace trace;
    trace.init("PosAbs", true);
    trace.setCmdFrame(&frame);
    // The axis is set before the kinematics, yet Kin= comes first in the message: the order is
    // fixed, not that of the calls.
    trace.setAxsName("X1");
    trace.setKinName("K1");
    EXPECT_EQ(std::string(trace.createTraceMsg(c.code, c.a)), c.text) << std::hex << c.code;
  }
}

TEST(CmdTrace, NullNamesNoFrameAndTheFullIdOfAnAdditionalFrame) {
  CmdTrace trace;
  EXPECT_STREQ(trace.createTraceMsg(ERR_INVALID_AXS_STATE, "STANDSTILL"), "Invalid AxsState: STANDSTILL");
  trace.init("Stop", false);
  trace.setAxsName(nullptr);
  EXPECT_STREQ(trace.createTraceMsg(STS_OK), "Stop; non-buffered");
  // The top bit is set: 2^63 + 5 is 9223372036854775813, which a signed conversion would print as
  // a negative number.
  cmdtest::FrameDouble additional(0x8000000000000005ull);
  trace.setCmdFrame(&additional);
  EXPECT_STREQ(trace.createTraceMsg(STS_OK), "Stop; non-buffered; ID=9223372036854775813");
  trace.setAxsName("X1");
  // Drops the frame and the axis name, while the prefix from init stays.
  trace.resetTraceData();
  EXPECT_STREQ(trace.createTraceMsg(ERR_INVALID_AXS_STATE), "Stop; non-buffered; Invalid AxsState");
}

TEST(CmdTrace, OneShotAxisNameOnlyAfterInitWithoutBufferedFlag) {
  CmdTrace kin;
  // Without the flag, init makes the axis name one-shot and leaves both "buffered" and
  // "non-buffered" out of the prefix. With the flag given, as for the second object, the name
  // stays for later messages.
  kin.init("MoveAbs");
  kin.setAxsName("X1");
  EXPECT_STREQ(kin.createTraceMsg(STS_OK), "MoveAbs; Axs=X1");
  EXPECT_STREQ(kin.createTraceMsg(STS_OK), "MoveAbs");

  CmdTrace axs;
  axs.init("PosAbs", true);
  axs.setAxsName("X1");
  EXPECT_STREQ(axs.createTraceMsg(STS_OK), "PosAbs; buffered; Axs=X1");
  EXPECT_STREQ(axs.createTraceMsg(STS_OK), "PosAbs; buffered; Axs=X1");
}

// The steps answer what they did; a one-shot axis name goes with the next
// message even when its result names no object, and empty texts count as
// absent for every text of a code.
TEST(CmdTrace, StepsAnswerWhatTheyDidAndTheOneShotNameLastsOneMessage) {
  CmdTrace kin;
  kin.init("MoveAbs");
  // A null text adds nothing and answers false. The L= text added next does not show in the
  // message below, since createTraceMsg builds its text anew.
  EXPECT_FALSE(kin.addNewInfoToTraceMsg(nullptr, "L="));
  EXPECT_TRUE(kin.addNewInfoToTraceMsg("v", "L="));
  kin.setKinName("K1");
  kin.setAxsName("X1");
  // Counts as done although ERR_JOB_ADD names no object: the step uses up X1, so the next message
  // has Kin= alone. The second object, whose init got the flag, answers false for the same code.
  EXPECT_TRUE(kin.addMotionObjectNamesToTraceMsg(ERR_JOB_ADD));
  EXPECT_STREQ(kin.createTraceMsg(STS_OK), "MoveAbs; Kin=K1");

  CmdTrace axs;
  axs.init("PosAbs", false);
  axs.setAxsName("X1");
  EXPECT_FALSE(axs.addMotionObjectNamesToTraceMsg(ERR_JOB_ADD));
  EXPECT_STREQ(axs.createTraceMsg(ERR_INVALID_CMD_STATE, "DONE", "", "INBUFFER"),
               "PosAbs; non-buffered; Invalid CmdState (Act: DONE Exp: INBUFFER)");
  EXPECT_STREQ(axs.createTraceMsg(ERR_INVALID_CMD_STATE, "", "ACTIVE", ""), "PosAbs; non-buffered; Invalid CmdState");
  EXPECT_STREQ(axs.createTraceMsg(ERR_JOB_EXEC_FAILED, ""),
               "PosAbs; non-buffered; Running execution joblist failed, failing job: UNKNWON");
}

TEST(CmdTrace, PrefixAndMessageAreCutAtTheirBounds) {
  // The prefix holds 63 characters, so 7 of these 70 are lost.
  const std::string name70(70, 'p');
  CmdTrace trace;
  trace.init(name70.c_str());
  // Without frame and names a message is the prefix alone.
  EXPECT_EQ(std::string(trace.createTraceMsg(STS_OK)), std::string(63, 'p'));

  CmdTrace buffered;
  buffered.init(name70.c_str(), true);
  EXPECT_EQ(std::string(buffered.createTraceMsg(STS_OK)).size(), 63u);  // "; buffered" is cut away

  // 240-character axis name: the failure text is cut at 255 in all.
  const std::string axis(240, 'a');
  CmdTrace longTrace;
  longTrace.init("P");
  longTrace.setAxsName(axis.c_str());
  const std::string msg = longTrace.createTraceMsg(ERR_INVALID_AXS_STATE, "STANDSTILL");
  // "P; Axs=" takes 7 characters and the name 240, which leaves 255 - 247 = 8 for the failure
  // text: the semicolon, the blank and "Invali".
  EXPECT_EQ(msg.size(), 255u);
  EXPECT_EQ(msg.substr(0, 8), "P; Axs=a");
  EXPECT_EQ(msg.substr(msg.size() - 8), "; Invali");

  // Exactly 255: nothing is lost.
  const std::string exact(255 - 7, 'b');  // "P; Axs=" is 7
  CmdTrace exactTrace;
  exactTrace.init("P");
  exactTrace.setAxsName(exact.c_str());
  EXPECT_EQ(std::string(exactTrace.createTraceMsg(STS_OK)), "P; Axs=" + exact);
  // Beyond 255 with a long text argument.
  const std::string job(400, 'j');
  CmdTrace jobTrace;
  const std::string jobMsg = jobTrace.createTraceMsg(ERR_JOB_PREP_FAILED, job.c_str());
  // A job name longer than the whole message is cut as well, and the start of the phrase is kept.
  // There was no init, so the 255 characters belong to the phrase alone.
  EXPECT_EQ(jobMsg.size(), 255u);
  EXPECT_EQ(jobMsg.rfind("Running preparation joblist failed, failing job: j", 0), 0u);
}

}  // namespace
