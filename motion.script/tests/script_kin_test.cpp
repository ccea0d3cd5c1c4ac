// Kinematics and generic requests on a running kernel with a real
// kinematics next to the axes, through the script manager stand-in.

#include <cmath>
#include "../../mov.kernel/tests/motion_data_access.h"

#include "manager/requests/motion_kin_state_requests.h"
#include "script_kernel_fixture.h"

namespace scripttest {
namespace {

// Adds one kinematics to the running kernel and attaches it to instance "A". Instance "B" gets
// nothing attached, which the ownership check further down relies on.
class ScriptKinRequests : public ScriptKernelTest {
 protected:
  // Called by the base SetUp through the virtual hook, so KIN1 exists before the kernel is asked
  // to run and before it is attached below.
  std::vector<const char*> kinematics() const override { return {"KIN1"}; }
  void SetUp() override {
    ScriptKernelTest::SetUp();
    if (HasFatalFailure()) return;
    attach("A", {"KIN1"});
  }
  // A null argument leaves the field out of the table instead of writing an empty string, which
  // the tests for incomplete requests make use of.
  static Variant getPos(const char* kin, const char* cos) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateState_KinGetPosDirect(b, kin, cos));
    return finish(b);
  }
  // For failure messages: gives an empty text when the answer holds no error table, so it can be
  // streamed for successful answers too.
  static std::string errorText(const Answer& a) {
    const auto e = readError(a.response);
    return e ? e->description : "";
  }
};

TEST_F(ScriptKinRequests, StatesTheKernelFillsComeFromTheKinematics) {
  const Answer state = send("A", 0x21001, text("KIN1"));
  ASSERT_EQ(state.result, 0u) << errorText(state);
  ASSERT_EQ(state.response.getType(), VariantType::STRING);
  // Starts at -1, so a getter that reports success without writing a state is caught by the lower
  // bound below.
  std::int32_t kernelState = -1;
  const MotionDataIfT* data = motion::core::test_access::motionDataIf(motionData);
  ASSERT_EQ(data->kin->getKinPlcOpenState(data->handle, "KIN1", &kernelState), 0x100000u);
  // The position in the list is the kernel's number for the state: 1 gives "STANDBY", 4 gives
  // "ERRORSTOP". The two range checks must stay ahead of the access, as the list has six entries.
  static const char* const GROUP_STATES[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  ASSERT_GE(kernelState, 0);
  ASSERT_LT(kernelState, 6);
  EXPECT_STREQ(state.response.getString(), GROUP_STATES[kernelState]);
  EXPECT_STRNE(state.response.getString(), "");

  const Answer ipo = send("A", 0x21002, text("KIN1"));
  ASSERT_EQ(ipo.result, 0u) << errorText(ipo);
  const auto* values = readTable<fb::State_KinIpoValues>(ipo.response);
  ASSERT_NE(values, nullptr);
  ASSERT_NE(values->pos(), nullptr);
  ASSERT_EQ(values->pos()->size(), 16u);
  // An entry may be NaN but not infinite, while the velocity has to be a real number.
  for (double p : *values->pos()) EXPECT_TRUE(std::isfinite(p) || std::isnan(p));
  EXPECT_TRUE(std::isfinite(values->vel()));

  // "MCS" selects the machine system; "mcs" falls back to the undefined
  // system, which the kernel refuses.
  const Answer mcs = send("A", 0x21004, getPos("KIN1", "MCS"));
  ASSERT_EQ(mcs.result, 0u) << errorText(mcs);
  ASSERT_EQ(mcs.response.getType(), VariantType::ARRAY_FLOAT64);
  EXPECT_EQ(mcs.response.getCount(), 16u);
  const Answer lower = send("A", 0x21004, getPos("KIN1", "mcs"));
  EXPECT_EQ(lower.result, 0xF0000002u);
  EXPECT_TRUE(readError(lower.response).has_value());

  // One unknown name is sent through two requests of different form. The type of the value selects
  // the id: the plain string goes to 0x21002, the position table to 0x21004. Both must end in the
  // same detailed code.
  for (const Variant& v : {text("NOKIN"), getPos("NOKIN", "MCS")}) {
    const Answer a = send("A", v.getType() == VariantType::STRING ? 0x21002 : 0x21004, v);
    EXPECT_EQ(a.result, 0xF0000002u);
    ASSERT_TRUE(readError(a.response).has_value());
    EXPECT_EQ(readError(a.response)->detailed, 0x0C270609u);
  }
}

// A position or transformation request without its name or a coordinate
// system is refused with an error table, whichever field is absent.
TEST_F(ScriptKinRequests, PositionRequestsWithoutNameOrSystemAreRefused) {
  // The position vector is always present, so a refusal cannot come from that field; null for a
  // name or system leaves just that field out.
  auto transform = [](const char* kin, const char* from, const char* to) {
    flatbuffers::FlatBufferBuilder b;
    const std::vector<double> pos{1.0, 2.0, 3.0};
    b.Finish(fb::CreateState_KinCoordTransformDirect(b, kin, &pos, from, to));
    return finish(b);
  };
  struct Case {
    const char* what;
    std::uint32_t id;
    Variant request;
  };
  // Each case drops exactly one field and keeps the others valid, so a missing check for a single
  // field shows up under its own description.
  const Case cases[] = {
      {"position without name", 0x21004, getPos(nullptr, "MCS")},
      {"position without system", 0x21004, getPos("KIN1", nullptr)},
      {"actual position without system", 0x21005, getPos("KIN1", nullptr)},
      {"transformation without name", 0x21006, transform(nullptr, "WCS", "MCS")},
      {"transformation without source system", 0x21006, transform("KIN1", nullptr, "MCS")},
      {"transformation without target system", 0x21006, transform("KIN1", "WCS", nullptr)},
  };
  // Uses EXPECT throughout, so one failing case does not hide the ones after it.
  for (const Case& c : cases) {
    const Answer a = send("A", c.id, c.request);
    EXPECT_EQ(a.result, 0xF0000002u) << c.what;
    EXPECT_TRUE(readError(a.response).has_value()) << c.what;
  }
}

TEST_F(ScriptKinRequests, GettersTheKernelLeavesEmptyAnswerTheMissingTable) {
  // Each getter: its slot empty gives the missing table and no call; a
  // kernel that fills it answers the values.
  const MotionDataIfKinT* kin = motion::core::test_access::motionDataIf(motionData)->kin;
  flatbuffers::FlatBufferBuilder b;
  const std::vector<double> pos{1.0, 2.0};
  // A complete request with the same system as source and target: nothing is absent, so any
  // refusal has to come from the slot or from the kernel.
  b.Finish(fb::CreateState_KinCoordTransformDirect(b, "KIN1", &pos, "MCS", "MCS"));
  const Variant transform = finish(b);
  struct Case {
    std::uint32_t id;
    const void* slot;
    Variant request;
  };
  // Pairs each request id with the table entry it depends on. The pointer is only compared with
  // null, never called through.
  const Case cases[] = {{0x21003, kin->getKinAdditionalIpoData, text("KIN1")},
                        {0x21005, kin->getKinActPos, getPos("KIN1", "MCS")},
                        {0x21006, kin->kinCoordTransform, transform}};
  for (const Case& c : cases) {
    const Answer a = send("A", c.id, c.request);
    // Three outcomes are told apart. With an empty slot the detailed code must be 0x0C270605; with
    // a filled one the answer is either an array of doubles or a refusal that repeats the
    // diagnosis and must not carry that code.
    if (c.slot == nullptr) {
      EXPECT_EQ(a.result, 0xF0000002u) << std::hex << c.id;
      ASSERT_TRUE(readError(a.response).has_value()) << std::hex << c.id;
      EXPECT_EQ(readError(a.response)->detailed, 0x0C270605u) << std::hex << c.id;
    } else if (a.result == 0u) {
      EXPECT_EQ(a.response.getType(), VariantType::ARRAY_FLOAT64) << std::hex << c.id;
    } else {
      // The kernel's getter ran and refused (no command carries the
      // kinematics' transformation yet): the codes of the kinematics'
      // latest diagnosis, not the missing table.
      EXPECT_EQ(a.result, 0xF0000002u) << std::hex << c.id;
      ASSERT_TRUE(readError(a.response).has_value()) << std::hex << c.id;
      // The diagnosis is the object's latest, so it is read before the next request can replace
      // it.
      const motion::core::dia::IDia* dia = object("KIN1")->getDiagnosis();
      EXPECT_EQ(readError(a.response)->main, dia->getMainDiagCode()) << std::hex << c.id << ": " << errorText(a);
      EXPECT_EQ(readError(a.response)->detailed, dia->getDetailedDiagCode()) << std::hex << c.id;
      EXPECT_NE(readError(a.response)->detailed, 0x0C270605u) << std::hex << c.id;
    }
  }
}

TEST_F(ScriptKinRequests, CommandsReachTheKernelsKinematics) {
  // A contour start without commands to prepare takes effect at once.
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::CreateCmd_KinContour(b, base(b, "KIN1"), true, 0));
  const Answer contour = send("A", 0x2000F, finish(b));
  ASSERT_EQ(contour.result, 0u) << errorText(contour);
  ASSERT_EQ(contour.response.getType(), VariantType::UINT64);
  // The answer still has the form of a command id, but its value is 0, in line with a start that
  // takes effect at once.
  EXPECT_EQ(contour.response.getUint64(), 0u);

  // Group enable: created, or refused with the kinematics' own diagnosis.
  const Answer group = send("A", 0x20001, cmdBase("KIN1"));
  // Whether the enable is accepted depends on the state of the kinematics, so both results pass. A
  // refusal must carry the main code of KIN1's own diagnosis.
  if (group.result == 0) {
    EXPECT_EQ(group.response.getType(), VariantType::UINT64);
  } else {
    EXPECT_EQ(group.result, 0xF0000002u);
    ASSERT_TRUE(readError(group.response).has_value());
    EXPECT_EQ(readError(group.response)->main, object("KIN1")->getDiagnosis()->getMainDiagCode());
  }

  // A kinematics the other instance owns is refused before the kernel.
  flatbuffers::FlatBufferBuilder end;
  // The table is well formed and names an existing kinematics, so the sender is the only thing
  // wrong: KIN1 is attached to "A", and "B" asks. The detailed code 0x0C270607 separates this from
  // a refusal by the kernel.
  end.Finish(fb::CreateCmd_KinContour(end, base(end, "KIN1"), false, 0));
  const Answer other = send("B", 0x2000F, finish(end));
  EXPECT_EQ(other.result, 0xF0000002u);
  ASSERT_TRUE(readError(other.response).has_value());
  EXPECT_EQ(readError(other.response)->detailed, 0x0C270607u);
}

// Numbers that are not finite are the kernel's to refuse: the answer
// carries the kinematics' own diagnosis.
TEST_F(ScriptKinRequests, ATargetThatIsNoNumberIsRefusedByTheKernel) {
  flatbuffers::FlatBufferBuilder b;
  // The base, the vector and the string are written first because a FlatBuffers table cannot be
  // started while another is open, and vectors and strings cannot be created inside one.
  const auto bs = base(b, "KIN1");
  // Only the first value is NaN and the others are plain zeros, so the refusal can be put down to
  // that one value.
  const std::vector<double> target = {std::nan(""), 0.0, 0.0};
  const auto pos = b.CreateVector(target);
  const auto cos = b.CreateString("MCS");
  b.Finish(fb::CreateCmd_KinMoveLin(b, bs, pos, cos));
  const Answer a = send("A", 0x20003, finish(b));
  EXPECT_EQ(a.result, 0xF0000002u);
  const auto error = readError(a.response);
  ASSERT_TRUE(error.has_value());
  motion::core::dia::IDia* dia = object("KIN1")->getDiagnosis();
  EXPECT_EQ(error->main, dia->getMainDiagCode());
  EXPECT_EQ(error->detailed, dia->getDetailedDiagCode());
  // Rules out one particular detailed code, so the match with the diagnosis cannot be met by that
  // refusal.
  EXPECT_NE(error->detailed, 0x0C270604u);
}

// Options on a running kernel: accepted ones answer the id 0, refused ones
// the kinematics' own diagnosis.
TEST_F(ScriptKinRequests, OptionsReachTheKernelsKinematics) {
  // The returned offset counts only within the builder passed in, so the option table has to be
  // finished on the same one. The string is created as an argument, that is, before the base table
  // is opened.
  auto optBase = [](flatbuffers::FlatBufferBuilder& b, const char* perm) {
    const auto bs = base(b, "KIN1");
    return fb::CreateCmdOpt_Base(b, bs, b.CreateString(perm));
  };
  // Each request gets a builder of its own, since a finished builder cannot take another root
  // without being cleared.
  flatbuffers::FlatBufferBuilder blend;
  const auto blendBase = optBase(blend, "PermOn");
  blend.Finish(fb::CreateCmdOpt_KinBlend(blend, blendBase, 1.0, 1.0));
  const Answer on = send("A", 0x20101, finish(blend));
  ASSERT_EQ(on.result, 0u) << errorText(on);
  ASSERT_EQ(on.response.getType(), VariantType::UINT64);
  EXPECT_EQ(on.response.getUint64(), 0u);

  flatbuffers::FlatBufferBuilder cont;
  // This option has no fields beyond the shared base, so the base table itself is the root of the
  // request.
  cont.Finish(optBase(cont, "PermOn"));
  const Answer contMotion = send("A", 0x20106, finish(cont));
  EXPECT_EQ(contMotion.result, 0u) << errorText(contMotion);

  // Feed group 7 reaches the kernel as undefined, which it refuses; so is
  // a polynomial transition for one command only.
  flatbuffers::FlatBufferBuilder feed;
  const auto feedBase = optBase(feed, "PermOn");
  feed.Finish(fb::CreateCmdOpt_KinFeedGroup(feed, feedBase, 7));
  flatbuffers::FlatBufferBuilder poly;
  // "Once" instead of "PermOn" is the point of this request; the option itself is filled with
  // ordinary numbers.
  const auto polyBase = optBase(poly, "Once");
  poly.Finish(fb::CreateCmdOpt_KinPolyTrans(poly, polyBase, 0.1, 0.1, 0.0));
  // Both values are finished before the first send. The diagnosis is compared inside the loop,
  // because the second refusal may replace the one left by the first.
  for (const auto& [id, value] : {std::pair{0x20109u, finish(feed)}, std::pair{0x20108u, finish(poly)}}) {
    const Answer a = send("A", id, value);
    EXPECT_EQ(a.result, 0xF0000002u) << std::hex << id;
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << std::hex << id;
    motion::core::dia::IDia* dia = object("KIN1")->getDiagnosis();
    EXPECT_EQ(error->main, dia->getMainDiagCode()) << std::hex << id;
    EXPECT_EQ(error->detailed, dia->getDetailedDiagCode()) << std::hex << id;
    // Without this the two comparisons above would also hold if the answer and the diagnosis were
    // both zero.
    EXPECT_NE(error->main, 0u) << std::hex << id;
  }
}

// A round trip: the names from the list request are fed back one by one into the info request, so
// the two requests have to agree on the kernel's registered types.
TEST_F(ScriptKinRequests, GenericCommandsListTheKernelsRegisteredTypes) {
  auto list = [](std::int8_t objType, std::int8_t kind) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateMisc_ListRegisteredCmdsOptions(b, objType, kind));
    return finish(b);
  };
  // The fixed last argument 1 is the same number that the list call passes second, and both use
  // object type 1, so a listed name is looked up with matching numbers.
  auto info = [](const char* name, std::int8_t objType) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateMisc_CmdOptionInfoReqDirect(b, name, objType, 1));
    return finish(b);
  };
  const Answer names = send("A", 0x20B01, list(1, 1));
  ASSERT_EQ(names.result, 0u) << errorText(names);
  ASSERT_EQ(names.response.getType(), VariantType::ARRAY_STRING);
  const Answer unknown = send("A", 0x20B02, info("NoSuchCommandType", 1));
  EXPECT_EQ(unknown.result, 0xF0000002u);
  ASSERT_TRUE(readError(unknown.response).has_value());
  // The same detailed code as for an unknown kinematics: the request is in order, but the name in
  // it is not found.
  EXPECT_EQ(readError(unknown.response)->detailed, 0x0C270609u);
  // Every listed type is described.
  const char* const* listed = names.response.getStringTable();
  // The names are borrowed from the first answer, which therefore has to stay alive for the whole
  // loop.
  for (std::uint32_t i = 0; i < names.response.getCount(); ++i) {
    const Answer described = send("A", 0x20B02, info(listed[i], 1));
    // EXPECT lets the loop go on, so a single run reports each type that lacks a description by
    // its name.
    EXPECT_EQ(described.result, 0u) << listed[i] << ": " << errorText(described);
    EXPECT_NE(readTable<fb::Misc_CmdOptionInfo>(described.response), nullptr) << listed[i];
  }
}

}  // namespace
}  // namespace scripttest
