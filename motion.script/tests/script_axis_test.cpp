// Axis command and state requests on a running kernel, through the script
// manager stand-in.

#include <cmath>
#include "../../mov.kernel/tests/motion_data_access.h"
#include <functional>
#include <thread>

#include "script_kernel_fixture.h"

namespace scripttest {
namespace {

using Build = std::function<Variant()>;

// Builds the table shared by the PosAbs, PosAdd and PosRel requests; only the request id sent with
// it tells them apart. Without limits the offset stays null and FlatBuffers leaves the field out
// of the table.
Variant pos(const std::string& axis, double target, bool withLimits = true) {
  flatbuffers::FlatBufferBuilder b;
  // Child tables are finished before the parent is started, because a FlatBufferBuilder cannot
  // build one table inside another that is still open.
  const auto bs = base(b, axis);
  flatbuffers::Offset<fb::Cmd_DynLimits> lim;
  if (withLimits) lim = fb::CreateCmd_DynLimits(b, 0.1, 1.0, 1.0, 0.0, 0.0);
  b.Finish(fb::CreateCmd_AxsPos(b, bs, target, true, lim));
  return finish(b);
}

Variant power(const std::string& axis, bool on) {
  flatbuffers::FlatBufferBuilder b;
  // The nested call is fine here: arguments are evaluated before CreateCmd_AxsPower opens its own
  // table.
  b.Finish(fb::CreateCmd_AxsPower(b, base(b, axis), on));
  return finish(b);
}

class ScriptAxisRequests : public ScriptKernelTest {
 protected:
  void SetUp() override {
    ScriptKernelTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the attach would run on a fixture that is not fully set up.
    if (HasFatalFailure()) return;
    // Only AX1 is attached, and only to instance A. The refusal of AX2 and the queries sent from
    // instance B build on this.
    attach("A", {"AX1"});
  }
};

// One row of the command table. The request is kept as a function, so each row builds its own
// buffer at the moment it is sent.
struct CmdCase {
  const char* what;
  std::uint32_t id;
  Build request;
  // Empty: the kernel accepts it; otherwise the text of the axis'
  // diagnosis that names the command the kernel refused (an axis without
  // drive power stays DISABLED).
  const char* refusal;
};

Variant stopRequest(bool doStop) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::CreateCmd_AxsStop(b, base(b, "AX1"), doStop, 1.0, 0.0));
  return finish(b);
}

// Runs the rows in order on one powered axis, so a row depends on those before it. Each refused
// command is followed by a Reset, which must be accepted before the next command is tried.
TEST_F(ScriptAxisRequests, EachCommandReachesItsKernelFunction) {
  const Answer on = send("A", 0x20206, power("AX1", true));
  ASSERT_EQ(on.result, 0u) << (readError(on.response) ? readError(on.response)->description : "");
  ASSERT_EQ(on.response.getType(), VariantType::UINT64);
  // The id of the power command is the starting value for the check that ids rise.
  std::uint64_t last = on.response.getUint64();
  const CmdCase cases[] = {
      {"PosAbs", 0x20201, [] { return pos("AX1", 0.05); }, ""},
      {"PosAdd", 0x20202, [] { return pos("AX1", 0.01); }, ""},
      {"PosRel", 0x20203, [] { return pos("AX1", 0.01); }, ""},
      {"PosAbsEx dir 2", 0x20212,
       [] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "AX1");
         const auto lim = fb::CreateCmd_DynLimits(b, 0.1, 1.0, 1.0, 0.0, 0.0);
         // PosAbsEx has its own table with a trailing direction, here 2, so pos() cannot build
         // this request.
         b.Finish(fb::CreateCmd_AxsPosEx(b, bs, 0.02, true, lim, 2));
         return finish(b);
       },
       ""},
      {"Interrupt", 0x2020D, [] { return cmdBase("AX1"); }, "cmd: Interrupt"},
      {"Reset", 0x20208, [] { return cmdBase("AX1"); }, ""},
      {"Continue", 0x2020E, [] { return cmdBase("AX1"); }, "cmd: Continue"},
      {"Reset", 0x20208, [] { return cmdBase("AX1"); }, ""},
      {"Stop", 0x20215, [] { return stopRequest(false); }, "cmd: Stop"},
      {"Reset", 0x20208, [] { return cmdBase("AX1"); }, ""},
  };
  for (const CmdCase& c : cases) {
    const Answer a = send("A", c.id, c.request());
    const auto error = readError(a.response);
    // Read after the answer and copied into a string, so the search and the failure messages use
    // the text as it stood after this very command.
    const std::string diagnosis = object("AX1")->getDiagnosis()->getDescription();
    if (*c.refusal == '\0') {
      EXPECT_EQ(a.result, 0u) << c.what << ": " << (error ? error->description : "") << " " << diagnosis;
      // Fatal, because the next lines read the value as a 64-bit id, which makes sense only for
      // this type.
      ASSERT_EQ(a.response.getType(), VariantType::UINT64) << c.what;
      // Ids must rise strictly but need not be consecutive: after 5, an id of 9 passes and another
      // 5 fails. Refused rows leave the last id as it was.
      EXPECT_GT(a.response.getUint64(), last) << c.what << ": ids rise";
      last = a.response.getUint64();
    } else {
      EXPECT_EQ(a.result, 0xF0000002u) << c.what;
      ASSERT_TRUE(error.has_value()) << c.what;
      // The expected code is read from the axis itself, so the test holds without a fixed kernel
      // code.
      EXPECT_EQ(error->main, object("AX1")->getDiagnosis()->getMainDiagCode()) << c.what;
      EXPECT_NE(diagnosis.find(c.refusal), std::string::npos) << c.what << ": " << diagnosis;
    }
  }
  // The code position of the last command reached the script manager.
  const auto position = mgr->codePosition("A");
  // The last request sent was the closing Reset row. The check is fatal because an empty optional
  // must not be dereferenced below.
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->source, "main.script");
  EXPECT_EQ(position->line, 7u);
}

// Every row is a well-formed table for an attached axis, so the refusal comes from the values.
// Codes are compared right after each request, before the next one can change the diagnosis.
TEST_F(ScriptAxisRequests, KernelRefusalsCarryTheAxisDiagnosis) {
  // The kernel refuses negative limits, an unknown jog direction and
  // numbers that are not finite (the script interface checks no range);
  // the error table carries the axis' own diagnosis codes.
  struct Case {
    const char* what;
    std::uint32_t id;
    Build request;
  };
  const Case cases[] = {
      {"negative velocity", 0x20201,
       [] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "AX1");
         // The first limit is the velocity: -1.0 stands where pos() sends 0.1, and the other
         // limits keep their usual values.
         const auto lim = fb::CreateCmd_DynLimits(b, -1.0, 1.0, 1.0, 0.0, 0.0);
         b.Finish(fb::CreateCmd_AxsPos(b, bs, 0.05, false, lim));
         return finish(b);
       }},
      {"jog direction x", 0x20205,
       [] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "AX1");
         // Strings, like child tables, have to be in the buffer before the table that refers to
         // them is started.
         const auto dir = b.CreateString("x");
         const auto lim = fb::CreateCmd_DynLimits(b, 0.1, 1.0, 1.0, 0.0, 0.0);
         b.Finish(fb::CreateCmd_AxsJog(b, bs, dir, 0.0, lim));
         return finish(b);
       }},
      {"NaN target", 0x20201, [] { return pos("AX1", std::nan("")); }},
      {"infinite velocity limit", 0x20201,
       [] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "AX1");
         const auto lim = fb::CreateCmd_DynLimits(b, INFINITY, 1.0, 1.0, 0.0, 0.0);
         b.Finish(fb::CreateCmd_AxsPos(b, bs, 0.05, false, lim));
         return finish(b);
       }},
      {"infinite braking deceleration", 0x20207,
       [] {
         flatbuffers::FlatBufferBuilder b;
         const auto bs = base(b, "AX1");
         b.Finish(fb::CreateCmd_AxsAbort(b, bs, INFINITY, 0.0));
         return finish(b);
       }},
  };
  send("A", 0x20206, power("AX1", true));
  for (const Case& c : cases) {
    const Answer a = send("A", c.id, c.request());
    EXPECT_EQ(a.result, 0xF0000002u) << c.what;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << c.what;
    motion::core::dia::IDia* dia = object("AX1")->getDiagnosis();
    EXPECT_EQ(error->main, dia->getMainDiagCode()) << c.what;
    EXPECT_EQ(error->detailed, dia->getDetailedDiagCode()) << c.what;
    // Without this check an axis with no diagnosis would pass, since two zero codes also compare
    // equal.
    EXPECT_NE(error->main, 0u) << c.what;
  }
}

// Every refused request leaves the kernel untouched and answers a
// well-formed error table with the catalogue's text.
TEST_F(ScriptAxisRequests, BadRequestsAreRefusedBeforeTheKernel) {
  // One bad request with both expected codes, the start of the error text and the function that
  // must be named as the place of the refusal.
  struct Case {
    const char* what;
    Build request;
    std::uint32_t main;
    std::uint32_t detailed;
    const char* text;
    const char* function;
  };
  const Case cases[] = {
      {"a string", [] { return text("AX1"); }, 0x090F2050, 0x0C270601, "Request value is not a FlatBuffers table",
       "checkFlatbuffer"},
      {"bytes that are no table",
       [] {
         Variant v;
         const std::uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
         v.setFlatbuffers(junk, sizeof(junk));
         return v;
       },
       0x090F2050, 0x0C270604, "Request table is invalid", "checkFlatbuffer"},
      {"a flatbuffer value without bytes",
       [] {
         Variant v;
         // The value has the right type and only its bytes are missing, so it gets the
         // invalid-table code 0x0C270604 and not 0x0C270601, the code for a value that is no
         // table.
         v.setFlatbuffers(nullptr, 0);
         return v;
       },
       0x090F2050, 0x0C270604, "Request table is invalid", "checkFlatbuffer"},
      {"no Cmd_Base",
       [] {
         flatbuffers::FlatBufferBuilder b;
         // The null offset leaves Cmd_Base out of an otherwise valid table. With no axis named,
         // the request is refused as not attached, not as a broken table.
         b.Finish(fb::CreateCmd_AxsPos(b, 0, 0.05));
         return finish(b);
       },
       0x090F2050, 0x0C270607, "Object is not attached to the script instance", "checkAttachedObject"},
      {"axis not attached", [] { return pos("AX2", 0.05); }, 0x090F2050, 0x0C270607,
       "Object is not attached to the script instance", "checkAttachedObject"},
  };
  // Taken before the first row and compared after the last, so one bad request that takes a
  // preparation buffer is enough to fail the test.
  const std::uint64_t before = realaxis::prepBufferCount(object("AX1"));
  for (const Case& c : cases) {
    // All rows go out under the PosAbs id, so the request value alone decides which check refuses
    // them.
    const Answer a = send("A", 0x20201, c.request());
    EXPECT_EQ(a.result, 0xF0000002u) << c.what;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->main, c.main) << c.what;
    EXPECT_EQ(error->detailed, c.detailed) << c.what;
    // rfind with position 0 matches only at the start of the text, so the description may go on
    // after the catalogue's text.
    EXPECT_EQ(error->description.rfind(c.text, 0), 0u) << c.what << ": " << error->description;
    // Fatal, because the next check reads the first position.
    ASSERT_EQ(error->positions.size(), 1u) << c.what;
    EXPECT_NE(error->positions[0].find(std::string(" : ") + c.function + "()"), std::string::npos)
        << c.what << ": " << error->positions[0];
  }
  EXPECT_EQ(realaxis::prepBufferCount(object("AX1")), before);
}

// Result 1 sets an unknown id apart from a refused request, which answers 0xF0000002 and an error
// table. The response must keep its UNKNOWN type.
TEST_F(ScriptAxisRequests, AnIdTheFamilyDoesNotKnowReturnsOneAndLeavesTheResponse) {
  // Pairs of family and id. The second pair shows that a family's own base number is not a request
  // either.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x20200, 0x20217}, {0x20200, 0x20200}, {0x21100, 0x2110B}, {0x22000, 0x22004}, {0x20000, 0x2001B}};
  for (const auto& [family, id] : cases) {
    // The family is given explicitly, so the id arrives there even though that family has no
    // handler for it.
    const Answer a = mgr->sendToFamily("A", family, id, pos("AX1", 0.05)).get();
    EXPECT_EQ(a.result, 1u) << std::hex << id;
    EXPECT_EQ(a.response.getType(), VariantType::UNKNOWN) << std::hex << id;
  }
}

TEST_F(ScriptAxisRequests, StateQueriesAnswerValuesAndRefuseUnknownAxes) {
  const Answer state = send("A", 0x21101, text("AX1"));
  ASSERT_EQ(state.result, 0u);
  ASSERT_EQ(state.response.getType(), VariantType::STRING);
  // Both resting states are accepted, since this test sends no power command of its own.
  EXPECT_TRUE(std::string(state.response.getString()) == "DISABLED" ||
              std::string(state.response.getString()) == "STANDSTILL")
      << state.response.getString();

  // State queries need no attachment.
  const Answer ipo = send("B", 0x21102, text("AX1"));
  ASSERT_EQ(ipo.result, 0u);
  const auto* values = readTable<fb::State_AxsIpoValues>(ipo.response);
  ASSERT_NE(values, nullptr);
  // The exact comparison with zero holds because this test has commanded no motion.
  EXPECT_EQ(values->vel(), 0.0);

  const Answer act = send("B", 0x21103, text("AX2"));
  ASSERT_EQ(act.result, 0u);
  EXPECT_NE(readTable<fb::State_AxsActValues>(act.response), nullptr);
  // The kernel's extrapolated actual values.
  EXPECT_EQ(send("B", 0x2110A, text("AX1")).result, 0u);

  struct Refusal {
    std::uint32_t id;
    Variant value;
    std::uint32_t main, detailed;
  };
  // A number where the query expects the axis name as a string.
  Variant number;
  number.setValue(std::uint32_t{3});
  // Two kinds of refusal: an unknown name gives 0x090F2052 with 0x0C270609, a value of the wrong
  // type gives 0x090F2050 with 0x0C270602. The cmdBase row names an existing axis but is a table,
  // so its type already refuses it.
  const Refusal refusals[] = {
      {0x21101, text("nope"), 0x090F2052, 0x0C270609}, {0x21102, text("nope"), 0x090F2052, 0x0C270609},
      {0x21103, text("nope"), 0x090F2052, 0x0C270609}, {0x21104, text("nope"), 0x090F2052, 0x0C270609},
      {0x2110A, text("nope"), 0x090F2052, 0x0C270609},
      {0x21101, number, 0x090F2050, 0x0C270602},       {0x21102, cmdBase("AX1"), 0x090F2050, 0x0C270602},
  };
  for (const Refusal& r : refusals) {
    const Answer a = send("A", r.id, r.value);
    EXPECT_EQ(a.result, 0xF0000002u) << std::hex << r.id;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << std::hex << r.id;
    EXPECT_EQ(error->main, r.main) << std::hex << r.id;
    EXPECT_EQ(error->detailed, r.detailed) << std::hex << r.id;
  }
}

TEST_F(ScriptAxisRequests, BrakingDistanceWithTypesIsCheckedBeforeTheKernel) {
  auto request = [](const char* axis, std::vector<std::int8_t> types) {
    flatbuffers::FlatBufferBuilder b;
    // A null axis leaves the name field out of the table, while an empty string gives a field that
    // is present but empty; both cases are tested.
    const auto name = axis != nullptr ? b.CreateString(axis) : 0;
    const auto list = b.CreateVector(types);
    b.Finish(fb::CreateState_AxsBrakingDistanceExReq(b, name, list));
    return finish(b);
  };
  // Each request has exactly one defect: an empty name, a missing name, or an empty type list for
  // a valid axis.
  for (const Variant& v : {request("", {1}), request(nullptr, {1}), request("AX1", {})}) {
    const Answer a = send("A", 0x21105, v);
    EXPECT_EQ(a.result, 0xF0000002u);
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->detailed, 0x0C270604u);
  }
  // This table is complete, so it passes the checks above and fails only at the axis lookup, with
  // 0x0C270609 instead of 0x0C270604.
  const Answer unknown = send("A", 0x21105, request("nope", {1}));
  ASSERT_TRUE(readError(unknown.response).has_value());
  EXPECT_EQ(readError(unknown.response)->detailed, 0x0C270609u);
}

}  // namespace
}  // namespace scripttest

namespace scripttest {
namespace {

// Builds a probe command for AX1 in which only the probe, the level monitoring and the signal
// source vary. The Direct creators take plain C strings and put them into the buffer themselves.
Variant probeCmd(const char* index, bool levelMonitoring, const char* source = "") {
  flatbuffers::FlatBufferBuilder b;
  const auto bs = base(b, "AX1");
  const auto pb = fb::Createcmd_AxsProbeBaseDirect(b, 0, source, index);
  const auto cfg = fb::CreateCfgProbeDataDirect(b, "encoder1", "singleShot", "posEdge", "disabled", false, 0.0, 0.0,
                                                false, 0, false, 0.0, 0.0, levelMonitoring, false);
  b.Finish(fb::Createcmd_AxsProbe(b, bs, pb, cfg));
  return finish(b);
}

TEST_F(ScriptAxisRequests, ProbeRequestsReachTheKernel) {
  // The kernel refuses level monitoring on the second probe unit; the
  // answer carries the axis' diagnosis as it stands.
  const Answer level = send("A", 0x20210, probeCmd("probe2", true));
  EXPECT_EQ(level.result, 0xF0000002u);
  ASSERT_TRUE(readError(level.response).has_value());
  const motion::core::dia::IDia* dia = object("AX1")->getDiagnosis();
  EXPECT_EQ(readError(level.response)->main, dia->getMainDiagCode());
  EXPECT_EQ(readError(level.response)->detailed, dia->getDetailedDiagCode());
  // The position must start with this file name. at(0) throws on an empty list, which fails the
  // test instead of reading past the end.
  EXPECT_EQ(readError(level.response)->positions.at(0).find("req_helper.cpp:"), 0u);

  // A signal source longer than the kernel keeps is the kernel's to cut:
  // the request is not refused as a broken table.
  const Answer longSource = send("A", 0x20210, probeCmd("probe1", false, "SIGNAL_SOURCE_OF_21CH"));
  // Either outcome is accepted for the long source; a refusal only must not carry the broken-table
  // code 0x0C270604.
  if (longSource.result != 0u) {
    ASSERT_TRUE(readError(longSource.response).has_value());
    EXPECT_NE(readError(longSource.response)->detailed, 0x0C270604u);
  }

  // The probe values: the kernel's getter where it fills it, else the
  // kernel failure, never a table.
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::CreateState_AxsProbeValuesReqDirect(b, "AX1", "probe1"));
  const Answer values = send("A", 0x21107, finish(b));
  // The kernel's function table decides at run time which answer is right: a null getter must give
  // the kernel failure 0x0C27060B, a filled one a table with a status.
  if (motion::core::test_access::motionDataIf(motionData)->axs->getAxisProbeValues == nullptr) {
    EXPECT_EQ(values.result, 0xF0000002u);
    ASSERT_TRUE(readError(values.response).has_value());
    EXPECT_EQ(readError(values.response)->main, 0x090F2052u);
    EXPECT_EQ(readError(values.response)->detailed, 0x0C27060Bu);
  } else {
    ASSERT_EQ(values.result, 0u);
    const auto* table = readTable<fb::State_AxsProbeValues>(values.response);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->status()->c_str(), "idle");
  }
}

}  // namespace
}  // namespace scripttest
