// The configuration section frame through a real data layer: a section on
// the real axis configuration that answers as told, the real-time inputs
// of the system and the kinematics validation nodes.

#include <algorithm>
#include <filesystem>
#include <set>

#include "capability_generated.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/unit_helper.h"
#include "nodes_fixture.h"
#include "provider/nodes/cfg/node_cfg_helper.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"
#include "rtInputsCfg_generated.h"
#include "trace_recorder.h"
#include "unitCfgKin_generated.h"
#include "unitCfgObj_generated.h"
#include "motion/core/cfg/obj_unit_cfg.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;

// A text of "?" with mainCode 0 marks a value that was no readable diagnosis, so a prefix check on
// it fails and the failure message shows the "?".
struct Diag {
  std::string text;
  std::uint32_t mainCode = 0;
};
// The type is tested first and the buffer is verified before GetRoot, because the root accessors
// do no bounds checks of their own. The text is copied into a std::string, so the result stays
// usable after the answer's Variant is reassigned. A diagnosis without a dynamic description gives
// an empty text, not "?".
Diag diagnosis(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return {"?"};
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return {d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "", d->mainDiagnosisCode()};
}
// Searching backwards from position 0 can match only at the start, so this is a plain prefix test.
// Answers may carry more text after the prefix.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Tells the section how to behave on the next request. AnswerTwice and AnswerAndSucceed change
// writes only, ReadAnswersItself changes reads only, and FailQuietly makes both fail without
// calling the callback.
enum class Mode { Normal, AnswerTwice, AnswerAndSucceed, FailQuietly, ReadAnswersItself };

// A section of the axis configuration: vel_pos of the test table.
class TestSection : public pn::NodeCfgFb<cfg::IAxsCfg> {
 public:
  // The section only borrows mode and reads from the fixture, so both must stay alive as long as
  // requests can reach the node.
  TestSection(pn::IProviderMgr* m, std::atomic<Mode>* mode, std::atomic<int>* reads)
      : NodeCfgFb(m), m_mode(mode), m_reads(reads) {
    m_metaDataInfo = pn::variableInfo(info());
  }
  DlResult readCfg(const std::string&, Variant& value, const Variant*, cfg::IAxsCfg* cfg,
                   const ResponseCallback& callback) override {
    // Counted before the mode is looked at, so a read that fails is counted as well. writeCfg does
    // not touch the counter.
    m_reads->fetch_add(1);
    switch (m_mode->load()) {
      case Mode::ReadAnswersItself:
        // Answers through the callback and then returns a different failure code. The client must
        // see DL_LIMIT_MIN, not the DL_FAILED returned here.
        callback(dl::DL_LIMIT_MIN, nullptr);
        return dl::DL_FAILED;
      case Mode::FailQuietly:
        // Nothing is reported, so the frame has to turn the bare return code into an answer with a
        // diagnosis of its own.
        return dl::DL_OUT_OF_MEMORY;
      default:
        break;
    }
    auto builder = pn::cfgBuilder();
    builder.Finish(motion::test::CreateTestAxsCfg(builder, 0, 0, cfg->getLimVelPos(), 0.0));
    pn::setFlatbuffersValue(value, builder);
    return dl::DL_OK;
  }
  DlResult writeCfg(const std::string& address, const Variant* data, cfg::IAxsCfg* cfg,
                    const ResponseCallback& callback) override {
    // The data is checked before the mode is examined, so unreadable data is refused the same way
    // in every mode and no field of it is used.
    const auto* table = pn::verifiedCfgTable<motion::test::TestAxsCfg>(data);
    if (table == nullptr) {
      pn::ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, pn::MAIN_DIAG_AXS_CFG,
                                              pn::DETAIL_DIAG_DEFAULT, "Invalid configuration data for %s.",
                                              address.c_str());
      // The precise code has already gone out through the callback. The tests expect the client to
      // get that DL_TYPE_MISMATCH, not this general failure.
      return dl::DL_FAILED;
    }
    switch (m_mode->load()) {
      case Mode::AnswerTwice: {
        // The first refusal comes from a local value that is gone when the
        // frame answers.
        cfg->setLimVelPos(table->vel_pos());
        pn::ProviderHelper::sendDlErrorResponse(callback, dl::DL_LIMIT_MAX, pn::MAIN_DIAG_AXS_CFG, 0x0C560236,
                                                "first refusal");
        // Code, detail and text all differ from the first refusal, so the test can tell which of
        // the two reached the client.
        pn::ProviderHelper::sendDlErrorResponse(callback, dl::DL_LIMIT_MIN, pn::MAIN_DIAG_AXS_CFG, 0x0C560237,
                                                "second refusal");
        return dl::DL_FAILED;
      }
      case Mode::AnswerAndSucceed: {
        // The echo is local and ends with this function, yet its text has to arrive at the client.
        // The new value is deliberately not stored in this mode, so the limit keeps what an
        // earlier write set.
        Variant echo;
        echo.setValue("reported");
        callback(dl::DL_OK, &echo);
        return dl::DL_OK;
      }
      case Mode::FailQuietly:
        return dl::DL_FAILED;
      // ReadAnswersItself ends up here too, as it concerns reads only, and its writes are applied
      // normally.
      default:
        cfg->setLimVelPos(table->vel_pos());
        return dl::DL_OK;
    }
  }

 private:
  // Static because the constructor calls it to fill the base class's metadata. It uses no member
  // of the object.
  static pn::MetaDataInfo info() {
    pn::MetaDataInfo i;
    i.description = "test section";
    i.bfbsPath = "test_axs_cfg.bfbs";
    return i;
  }
  // Atomic, so a test can switch the behaviour and look at the count while requests are served on
  // another thread.
  std::atomic<Mode>* m_mode;
  std::atomic<int>* m_reads;
};

// Builds a table in which only the velocity limit varies. The buffer belongs to the local builder,
// so the returned Variant must not depend on it.
dl::Variant axsTable(double velPos) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(motion::test::CreateTestAxsCfg(fbb, 0, 0, velPos, 0.0));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
// The double size comes first in the parameters: rtInputs(10, 20) means 10 doubles and 20 int64
// values. A nullopt leaves its field out of the table, so rtInputs(std::nullopt, 5) carries the
// int64 size alone.
dl::Variant rtInputs(std::optional<std::uint32_t> d, std::optional<std::uint32_t> i) {
  flatbuffers::FlatBufferBuilder fbb;
  fbt::RTInputsCfgBuilder b(fbb);
  if (i) b.add_int64_array_size(*i);
  if (d) b.add_double_array_size(*d);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
// Labels arbitrary bytes as a flatbuffer. The Variant's type is then right, and only a check of
// the contents can refuse it.
dl::Variant bytes(std::vector<std::uint8_t> b) {
  dl::Variant v;
  v.setFlatbuffers(b.data(), b.size());
  return v;
}

class CfgFrameTest : public NodesTest {
 protected:
  // The order matters: the axis and the kinematics exist before the provider starts, and the extra
  // section is queued before init.
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    provider = std::make_unique<TestProviderMgr>(&state);
    // One node with a wildcard in its address serves the axes. The fixture keeps no pointer to it
    // and steers it only through mode and reads.
    provider->extras.push_back(
        [this](pn::IProviderMgr* m) { m->addNode("motion/axs/*/cfg/test-section", new TestSection(m, &mode, &reads)); });
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    ASSERT_TRUE(provider->run());
    // Holds the test back until the section answers. It also means that reads is already above
    // zero when a test body begins, so tests compare with a count taken beforehand.
    ASSERT_EQ(readEventually("motion/axs/A1/cfg/test-section").result, dl::DL_OK);
  }
  // Gives the kernel's live configuration, so a test can check the effect of a write without going
  // back through the node it is testing.
  cfg::IAxsCfg& axs() { return *kernel->axis("A1")->getAxsCfg(); }
  cfg::SysCfgFlatItems& sysItems() { return *kernel->system.getCfg()->getFlatItems(); }

  std::atomic<Mode> mode{Mode::Normal};
  std::atomic<int> reads{0};
};

// The steps build on each other: 0.5 is the starting value, the refused write still leaves 0.75,
// and none of the later writes may change that.
TEST_F(CfgFrameTest, ASectionWriteIsAnsweredOnceWithTheFirstReport) {
  const std::string section = "motion/axs/A1/cfg/test-section";
  ASSERT_EQ(write(section, axsTable(0.5)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(axs().getLimVelPos(), 0.5);

  mode = Mode::AnswerTwice;
  movtest::TraceRecorder trace;
  // All three flags are switched on, so a missing line cannot be explained by a trace kind that
  // was disabled.
  motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  motion::core::DebugTrace::setGTrace(&trace);
  Answer a = write(section, axsTable(0.75));
  // The recorder is a local object and must not remain the global trace after the test. Detaching
  // it right after the write also keeps later output out of the lines checked below.
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  EXPECT_EQ(a.result, dl::DL_LIMIT_MAX);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "first refusal")) << diagnosis(a.value).text;
  EXPECT_DOUBLE_EQ(axs().getLimVelPos(), 0.75) << "what the section accepted stays applied";
  // The later answer is dropped without a trace of its own.
  for (const auto& line : trace.lines()) {
    // Only lines that mention the section's address count, so unrelated trace output does not
    // break the test.
    EXPECT_EQ(line.text.find(section), std::string::npos) << line.text;
  }

  mode = Mode::AnswerAndSucceed;
  a = write(section, axsTable(0.8));
  EXPECT_EQ(a.result, dl::DL_OK);
  EXPECT_STREQ(a.value.getString(), "reported") << "the report, not a plain success";

  mode = Mode::FailQuietly;
  a = write(section, axsTable(0.8));
  EXPECT_EQ(a.result, dl::DL_FAILED);
  // The section reported nothing here, so this text has to come from the frame.
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Can not write configuration"));

  // Tables that cannot be read as the section's are refused before any
  // field is read.
  mode = Mode::Normal;
  // The first two are not usable tables at all. The third is a well-formed buffer, so it shows
  // that the table is checked against the section's own schema and not just for being a
  // flatbuffer.
  const std::pair<const char*, dl::Variant> bad[] = {
      {"4 bytes", bytes({4, 0, 0, 0})},
      {"garbage", bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"another schema", rtInputs(std::nullopt, 5)},
  };
  for (const auto& [name, value] : bad) {
    a = write(section, value);
    EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH) << name;
  }
  // Still the value from the AnswerTwice step. Neither the two writes of 0.8 nor the unreadable
  // tables have reached the configuration.
  EXPECT_DOUBLE_EQ(axs().getLimVelPos(), 0.75);
  dl::Variant text;
  // A string fails on the Variant's type, whereas the cases above carry the right type with
  // unsuitable contents.
  text.setValue("not a table");
  a = write(section, text);
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
}

TEST_F(CfgFrameTest, SectionReadsAndLookups) {
  const std::string section = "motion/axs/A1/cfg/test-section";
  // Set directly in the kernel, so the read shows that the section fetches the current value and
  // does not repeat what was last written.
  axs().setLimVelPos(0.25);
  Answer a = read(section);
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(flatbuffers::GetRoot<motion::test::TestAxsCfg>(a.value.getData())->vel_pos(), 0.25);

  mode = Mode::ReadAnswersItself;
  a = read(section);
  EXPECT_EQ(a.result, dl::DL_LIMIT_MIN) << "the section's own answer, once";
  mode = Mode::FailQuietly;
  a = read(section);
  EXPECT_EQ(a.result, dl::DL_OUT_OF_MEMORY);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Can not read configuration"));
  mode = Mode::Normal;
  // The provider still answers each request by itself afterwards.
  EXPECT_EQ(read(section).result, dl::DL_OK);

  const int before = reads.load();
  EXPECT_EQ(read("motion/axs/nobody/cfg/test-section").result, dl::DL_INVALID_ADDRESS);
  // K1 exists but is a kinematics, not an axis, and that is told apart from a name nobody has:
  // DL_INVALID_HANDLE here, DL_INVALID_ADDRESS above.
  EXPECT_EQ(read("motion/axs/K1/cfg/test-section").result, dl::DL_INVALID_HANDLE);
  a = write("motion/axs/nobody/cfg/test-section", axsTable(1.0));
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Object not found"));
  EXPECT_EQ(reads.load(), before) << "the section is not called";
  EXPECT_EQ(metadata(section).result, dl::DL_OK);
}

TEST_F(CfgFrameTest, RealtimeInputSizesUpTo1000) {
  const std::string node = "motion/cfg/realtime-inputs";
  ASSERT_EQ(readEventually(node).result, dl::DL_OK);
  // Two different sizes, so that swapped fields would be noticed.
  ASSERT_EQ(write(node, rtInputs(10, 20)).result, dl::DL_OK);
  Answer a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  // The table pointer looks into a.value and is stale once a is assigned again, which is why it is
  // fetched anew after the later read.
  const auto* t = flatbuffers::GetRoot<fbt::RTInputsCfg>(a.value.getData());
  EXPECT_EQ(t->double_array_size(), 10u);
  EXPECT_EQ(t->int64_array_size(), 20u);

  // 1000 is the largest accepted size. The next write tries 1001.
  ASSERT_EQ(write(node, rtInputs(1000, 1000)).result, dl::DL_OK);
  EXPECT_EQ(sysItems().getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 1000u);

  // A refused size does not undo the other one; the first report answers.
  a = write(node, rtInputs(1001, 7));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagnosis(a.value).text.rfind(
                "Array size for type double too great for system  (received: 1001; limit: 1000).", 0),
            0u)
      << diagnosis(a.value).text;
  EXPECT_EQ(diagnosis(a.value).mainCode, pn::MAIN_DIAG_SYS_CFG);
  EXPECT_EQ(sysItems().getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 1000u);
  EXPECT_EQ(sysItems().getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE), 7u);

  // A missing field counts as zero, not as "leave unchanged": the int64 size falls from 7 to 0.
  ASSERT_EQ(write(node, rtInputs(std::nullopt, std::nullopt)).result, dl::DL_OK);
  a = read(node);
  EXPECT_EQ(sysItems().getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE), 0u);
  t = flatbuffers::GetRoot<fbt::RTInputsCfg>(a.value.getData());
  // The accessor returns the default for an absent field, so only CheckField can tell a missing
  // size from a stored one. The cast is needed because generated tables inherit privately from
  // flatbuffers::Table.
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::RTInputsCfg::VT_DOUBLE_ARRAY_SIZE))
      << "zero sizes are left out";

  a = write(node, bytes({1, 2, 3, 4}));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Invalid configuration data for real-time inputs of system ."));
  dl::Variant request = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  // Calls the client directly because this read has to carry request data. Only the result is
  // replaced, so a.value still holds the answer to the previous write.
  a.result = client->readSync(node, &request, "");
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH) << "invalid request data is refused although unused";
}

// The findings come from the kernel's check of the kinematics; a
// kinematics without the kernel's joint-transformation data (these test
// objects) cannot be confirmed by either node.
TEST_F(CfgFrameTest, ValidationWithoutTheKernelsCheckIsNotReportedValid) {
  auto* kin = kernel->kin("K1")->getKinCfg();
  ASSERT_TRUE(kin->addKinAxs("X1", 0, 0));
  ASSERT_TRUE(kin->addKinAxs("Y1", 1, 0));
  const std::string node = "motion/kin/K1/cfg/validation/kin-axs-cfg-unambiguous";
  Answer a = readEventually(node);
  // Both validation nodes must give the same finding. Reading succeeds with DL_OK, and the failure
  // is found in the returned Capability, so a caller has to look at its diagnosis codes.
  for (const std::string& address : {node, std::string("motion/kin/K1/cfg/validation/kin-joint-trafo-unambiguous")}) {
    a = read(address);
    ASSERT_EQ(a.result, dl::DL_OK) << address << ": a failed check is an answer";
    const auto* failed = flatbuffers::GetRoot<fbt::Capability>(a.value.getData());
    EXPECT_EQ(failed->count(), 0u) << address;
    EXPECT_EQ(failed->mainDiag(), pn::MAIN_DIAG_KIN_CFG) << address;
    EXPECT_EQ(failed->detailDiag(), pn::DETAIL_DIAG_VALIDATION_FAILED) << address;
    EXPECT_EQ(failed->text()->str(), "Validation failed") << address;
    // The answer names the requested address, with K1 in it, so each of the two nodes reports its
    // own.
    EXPECT_EQ(failed->uri()->str(), address);
    ASSERT_NE(failed->errors(), nullptr) << address;
    ASSERT_EQ(failed->errors()->size(), 1u) << address;
    EXPECT_EQ(failed->errors()->Get(0)->text()->str(), "Kinematics K1: the joint transformation check is not available");
  }
  a = read("motion/kin/nobody/cfg/validation/kin-axs-cfg-unambiguous");
  // Error codes are negative when seen as signed integers. Any failure will do here, no particular
  // code is required.
  EXPECT_TRUE(static_cast<int32_t>(a.result) < 0);
  EXPECT_EQ(write(node, dl::Variant()).result, dl::DL_UNSUPPORTED);
  a = metadata(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* md = flatbuffers::GetRoot<dl::Metadata>(a.value.getData());
  // The node can be read but presents itself as a method in its metadata.
  EXPECT_EQ(md->nodeClass(), dl::NodeClass_Method);
}


// Entries of (value type, unit); a null unit leaves the field out.
using UnitEntry = std::pair<std::string, const char*>;
// Flatbuffers does not allow a string or table to be created while another table is being built,
// so each entry's strings come first, then its table, and the vector last. A null offset for the
// unit leaves the field out, as in {"position+length", nullptr}.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::UnitCfgObjSingle>>> entries(
    flatbuffers::FlatBufferBuilder& fbb, const std::vector<UnitEntry>& list) {
  std::vector<flatbuffers::Offset<fbt::UnitCfgObjSingle>> out;
  for (const auto& [type, unit] : list) {
    const auto t = fbb.CreateString(type);
    const auto u = unit != nullptr ? fbb.CreateString(unit) : flatbuffers::Offset<flatbuffers::String>();
    out.push_back(fbt::CreateUnitCfgObjSingle(fbb, t, u));
  }
  return fbb.CreateVector(out);
}
dl::Variant objUnits(const std::vector<UnitEntry>& list) {
  flatbuffers::FlatBufferBuilder fbb;
  // The vector is an argument and therefore complete before the outer table is begun.
  fbb.Finish(fbt::CreateUnitCfgObj(fbb, entries(fbb, list)));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
// A nullopt for pos leaves the position units out of the table, while an empty vector would be
// sent as a list of length zero. Both vectors are finished before the table that refers to them.
dl::Variant kinUnits(const std::vector<UnitEntry>& list, std::optional<std::vector<std::string>> pos) {
  flatbuffers::FlatBufferBuilder fbb;
  const auto e = entries(fbb, list);
  const auto p = pos ? fbb.CreateVectorOfStrings(*pos) : flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>();
  fbb.Finish(fbt::CreateUnitCfgKin(fbb, e, p));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

TEST_F(CfgFrameTest, ObjectUnitsApplyEveryGoodEntryAndAnswerTheFirstBadOne) {
  const std::string units = "motion/axs/A1/cfg/units";
  Answer a = readEventually(units);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* table = flatbuffers::GetRoot<fbt::UnitCfgObj>(a.value.getData());
  ASSERT_NE(table->units(), nullptr);
  ASSERT_GT(table->units()->size(), 0u);
  EXPECT_EQ(table->units()->Get(0)->valueType()->str(), "position+length");

  auto* unitCfg = kernel->axis("A1")->getAxsCfg()->getUnitCfg();
  // The known type is called "position+length", so "position" is refused. The velocity entry after
  // it must still be applied although the answer is an error.
  a = write(units, objUnits({{"position", "cm"}, {"velocity", "m/min"}}));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Unkown unit value type position")) << diagnosis(a.value).text;
  EXPECT_EQ(diagnosis(a.value).mainCode, pn::MAIN_DIAG_AXS_CFG);
  EXPECT_EQ(unitCfg->getUnit(UnitValueType::VELOCITY), UNIT_M_PER_MIN) << "the good entry is applied";

  // An entry without its unit is an invalid unit; the string is never read.
  a = write(units, objUnits({{"position+length", nullptr}, {"position+length", "cm"}}));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Invalid unit  ")) << diagnosis(a.value).text;
  EXPECT_EQ(unitCfg->getUnit(UnitValueType::POSITION), UNIT_CM);

  a = write(units, objUnits({{"position+length", "millimeter"}}));
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Invalid unit millimeter"));
  // The unit itself is known, but does not suit the value type. The velocity keeps the m/min set
  // by the first write.
  a = write(units, objUnits({{"velocity", "mm"}}));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << "the kernel refuses a position unit for velocities";
  EXPECT_EQ(unitCfg->getUnit(UnitValueType::VELOCITY), UNIT_M_PER_MIN);
  EXPECT_EQ(write(units, objUnits({})).result, dl::DL_OK);

  a = write(units, bytes({1, 2, 3, 4}));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Can not write configuration"));

  // The single unit nodes below it.
  ASSERT_EQ(write(units + "/position+length", [] { dl::Variant v; v.setValue("mm"); return v; }()).result, dl::DL_OK);
  EXPECT_EQ(unitCfg->getUnit(UnitValueType::POSITION), UNIT_MM);
  EXPECT_STREQ(read(units + "/position+length").value.getString(), "mm");
}

TEST_F(CfgFrameTest, KinematicsPositionUnitsTakeExactly16) {
  const std::string units = "motion/kin/K1/cfg/units";
  ASSERT_EQ(readEventually(units).result, dl::DL_OK);
  auto* kinUnitCfg = kernel->kin("K1")->getKinCfg()->getKinUnitCfg();
  const Unit before = kinUnitCfg->getPosUnit(0);
  // The units in place: linear coordinates first, then rotational ones.
  std::vector<std::string> sixteen;
  // Starting from the current units gives each coordinate a unit that already suits it. A refusal
  // further down can then only come from the entry that was changed on purpose.
  for (unsigned i = 0; i < 16; ++i) sixteen.emplace_back(UnitHelper::unitToString(kinUnitCfg->getPosUnit(i)));
  for (unsigned i = 0; i < 3; ++i) sixteen[i] = "cm";
  const Unit fourth = kinUnitCfg->getPosUnit(3);
  // One too few and one too many. The count has to be checked before anything is applied, as the
  // first unit must not change.
  for (std::size_t n : {15u, 17u}) {
    const Answer a = write(units, kinUnits({}, std::vector<std::string>(n, "cm")));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << n;
    EXPECT_EQ(kinUnitCfg->getPosUnit(0), before) << n;
  }
  // Indices 0 to 2 carry cm and are applied, index 3 is refused and keeps its old unit. A refused
  // list can therefore leave the coordinates partly changed.
  std::vector<std::string> badAt3 = sixteen;
  badAt3[3] = "parsec";
  Answer a = write(units, kinUnits({}, badAt3));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Invalid unit parsec"));
  EXPECT_EQ(kinUnitCfg->getPosUnit(2), UNIT_CM) << "units before the bad one stay set";
  EXPECT_EQ(kinUnitCfg->getPosUnit(3), fourth);

  // A bad object unit keeps the position units from being applied.
  std::vector<std::string> mm = sixteen;
  for (unsigned i = 0; i < 3; ++i) mm[i] = "mm";
  // "speed" is no known value type. The first unit stays at the cm left by the partial write
  // above, and the same position units are accepted in the next write once the bad entry is gone.
  a = write(units, kinUnits({{"speed", "mm/s"}}, mm));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(kinUnitCfg->getPosUnit(0), UNIT_CM);
  ASSERT_EQ(write(units, kinUnits({}, mm)).result, dl::DL_OK);
  EXPECT_EQ(kinUnitCfg->getPosUnit(2), UNIT_MM);
  a = read(units);
  const auto* kinTable = flatbuffers::GetRoot<fbt::UnitCfgKin>(a.value.getData());
  ASSERT_NE(kinTable->posUnits(), nullptr);
  EXPECT_EQ(kinTable->posUnits()->size(), 16u);

  // Orientation units accept a unit's address name too, object units do not.
  const std::string ori = "motion/kin/K1/cfg/geometry/orientation/units";
  a = write(ori, objUnits({{"position+length", "rad"}}));
  EXPECT_EQ(a.result, dl::DL_OK) << diagnosis(a.value).text;
  a = write(ori, objUnits({{"velocity", "rad-per-s"}}));
  EXPECT_EQ(a.result, dl::DL_OK) << diagnosis(a.value).text;
  // With the position units left out, only the object unit can cause the refusal.
  a = write(units, kinUnits({{"velocity", "mm-per-s"}}, std::nullopt));
  EXPECT_TRUE(startsWith(diagnosis(a.value).text, "Invalid unit mm-per-s"));
  a = read(ori);
  const auto* oriTable = flatbuffers::GetRoot<fbt::UnitCfgObj>(a.value.getData());
  ASSERT_NE(oriTable->units(), nullptr);
  EXPECT_LE(oriTable->units()->size(), 4u);
}

// Needs neither axis, kinematics nor the test section, so it uses the common fixture directly.
class SysRegistryTest : public NodesTest {};

TEST_F(SysRegistryTest, TheSystemEntriesComeFirstInOrderAndEachServesItsMetadata) {
  // The fixture's stand-in of the whole system configuration takes the
  // place of the first entry; the broker lists every node once run returns.
  ASSERT_TRUE(startProvider());
  // The command registry runs first; the configuration entries follow it.
  std::vector<std::string> all = nodeAddresses(*provider);
  // Drops whatever was registered before the configuration entries. If none were found, the list
  // would become empty and the size check below would stop the test before any index is used.
  all.erase(all.begin(), std::find_if(all.begin(), all.end(),
                                      [](const std::string& a) { return a.rfind("motion/cfg", 0) == 0; }));
  // An ASSERT, because the checks below index up to 58.
  ASSERT_GE(all.size(), 59u);
  // Fixed positions pin the order. An entry added or removed among the first 59 shifts those
  // behind it, so the indices and the count here have to be adjusted together.
  EXPECT_EQ(all[0], "motion/cfg");
  EXPECT_EQ(all[1], "motion/cfg/save-all");
  EXPECT_EQ(all[10], "motion/cfg/ui-data");
  EXPECT_EQ(all[41], "motion/cfg/realtime-inputs");
  EXPECT_EQ(all[47], "motion/cfg/internal/time-measurement");
  EXPECT_EQ(all[58], "motion/cfg/functions/tool-data/groups/*");
  for (std::size_t i = 0; i < 59; ++i) {
    EXPECT_TRUE(startsWith(all[i], "motion/cfg") || startsWith(all[i], "motion/admin/cfg")) << all[i];
  }
  // The system configuration nodes have taken every placeholder's place:
  // each entry answers its metadata for itself.
  for (std::size_t i = 0; i < 59; ++i) {
    std::string address = all[i];
    for (auto at = address.find('*'); at != std::string::npos; at = address.find('*')) address.replace(at, 1, "S1");
    dl::Variant meta;
    // Only DL_UNSUPPORTED counts as a failure. Other errors are tolerated, so no object named S1
    // has to exist.
    EXPECT_NE(client->metadataSync(address, &meta, ""), dl::DL_UNSUPPORTED) << address;
  }
}

}  // namespace
}  // namespace nodes_test
