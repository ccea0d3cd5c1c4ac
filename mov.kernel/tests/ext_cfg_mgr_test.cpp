/*
 * Exercises ExtCfgMgr, which lets extensions attach their own configuration parts to motion
 * objects and carry them through FlatBuffers tables. A registration for an object kind yields a
 * handle, and createExtCfg then builds a set of parts in which that handle is the index. For a
 * node, buildSubFBSFromCfg has the parts written as sub-tables and collects their offsets,
 * addSubFBSToMainFBS puts these into the open main table, and extractSubFBS reads them back. The
 * tests cover this round trip, withdrawn and unknown handles, persistence requests, and
 * unregistering while another thread is inside a callback.
 */
#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/i_obj.h"
#include "recording_dia.h"

using namespace motion::core;
using namespace motion::core::cfg;

namespace {

// An extension's part with a single text as its content, enough to see which creator made it and
// whether its value survived a round trip.
struct TextPart : IExtCfgBase {
  std::string text;
  bool dirty = false;
  bool getDirtyFlag() const override { return dirty; }
  void clearDirtyFlag() override { dirty = false; }
  // Assignment goes through the base class, so the cast relies on other being a TextPart too. The
  // dirty flag is copied along with the text.
  IExtCfgBase& operator=(const IExtCfgBase& other) override {
    text = static_cast<const TextPart&>(other).text;
    dirty = other.getDirtyFlag();
    return *this;
  }
};

class FakeAxis : public IObj {
 public:
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return nullptr; }
  // The level is static so that the returned pointer stays valid after the call; all FakeAxis
  // objects share it.
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{static_cast<ErrLevel>(0)};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
};

// The node's builder of its main table: first member the FlatBuffers builder.
struct MainTableBuilder {
  // A reference, so that adding an offset lands in the very table that was begun on this builder.
  flatbuffers::FlatBufferBuilder& fbb;
};

// Position of the first field in a FlatBuffers vtable: two 16-bit entries, the sizes of vtable and
// table, come before it and take up 4 bytes.
constexpr flatbuffers::voffset_t FIELD_0 = 4;

// The text is captured by value, because the manager calls the creator long after the argument is
// gone.
ObjCfgCreatorFct textCreator(const std::string& initial) {
  return [initial](IObj*) {
    auto p = std::make_unique<TextPart>();
    p->text = initial;
    return std::unique_ptr<IExtCfgBase>(std::move(p));
  };
}
ObjCfgValidatorFct accept() {
  return [](IObj*, IExtCfgBase*, dia::IDia*) { return true; };
}

TEST(ExtCfgMgr, HandlesAndSlotsAfterUnregistering) {
  ExtCfgMgr mgr;
  ObjLoadSaveFct none = [](IExtCfgBase*, IObj&, dia::IDia&, const Variant&) { return EXT_CFG_OK; };
  EXPECT_EQ(mgr.registerCfgCreator(ObjectType::Axis, textCreator("0"), accept(), none, none), 0u);
  EXPECT_EQ(mgr.registerCfgCreator(ObjectType::Axis, textCreator("1"), accept(), none, none), 1u);
  EXPECT_EQ(mgr.registerCfgCreator(ObjectType::Axis, textCreator("2"), accept(), none, none), 2u);
  EXPECT_TRUE(mgr.unregisterCfgCreator(ObjectType::Axis, 1));
  EXPECT_FALSE(mgr.unregisterCfgCreator(ObjectType::Axis, 1));
  EXPECT_FALSE(mgr.unregisterCfgCreator(ObjectType::Axis, 5));
  FakeAxis axis;
  std::unique_ptr<IExtCfg> ext = mgr.createExtCfg(&axis);
  ASSERT_NE(ext->get(0), nullptr);
  // A withdrawn handle leaves a hole and the later ones keep their index: handle 2 still gives
  // "2". The hole and an index past the end, such as 3, both read as null.
  EXPECT_EQ(ext->get(1), nullptr);
  ASSERT_NE(ext->get(2), nullptr);
  EXPECT_EQ(static_cast<TextPart*>(ext->get(2))->text, "2");
  EXPECT_EQ(ext->get(3), nullptr);
  EXPECT_TRUE(ext->validate(&axis, nullptr));
  // The owner kind the sub-tables are built for comes from the pattern.
  flatbuffers::FlatBufferBuilder fbb;
  ExtCfgOffsets offsets;
  EXPECT_EQ(static_cast<uint32_t>(mgr.buildSubFBSFromCfg("motion/kinematics/x", "motion/kinematics/x", fbb, nullptr, offsets, ext.get(),
                                   nullptr)),
            0u);
  // "kinematics" is not taken for "kin", although it starts with it; the pattern then names no
  // known kind, and the call still succeeds.
  EXPECT_EQ(offsets.kind, ObjectType::Undefined);
  EXPECT_EQ(static_cast<uint32_t>(mgr.buildSubFBSFromCfg("motion/kin/k/cfg", "motion/kin/*/cfg", fbb, nullptr, offsets, ext.get(), nullptr)),
            0u);
  EXPECT_EQ(offsets.kind, ObjectType::Kinematics);
  mgr.unregisterCfgCreator(ObjectType::Axis, 0);
  mgr.unregisterCfgCreator(ObjectType::Axis, 2);
}

TEST(ExtCfgMgr, TreeStyleBuildAddExtract) {
  ExtCfgMgr mgr;
  const std::string pattern = "motion/axs/*/cfg";
  BuildFct build = [](const std::string&, const std::string&, flatbuffers::FlatBufferBuilder& fbb, const void*,
                      flatbuffers::Offset<void>& offset, const IExtCfgBase* part, const ReplyFct&) {
    // The string has to be finished before StartTable, since FlatBuffers does not allow another
    // object to be created while a table is open.
    const auto text = fbb.CreateString(static_cast<const TextPart*>(part)->text);
    const auto start = fbb.StartTable();
    fbb.AddOffset(FIELD_0, text);
    offset = flatbuffers::Offset<void>(fbb.EndTable(start));
    return DlResult(DL_OK);
  };
  AddFct addFct = [](void* tableBuilder, flatbuffers::Offset<void> offset) {
    static_cast<MainTableBuilder*>(tableBuilder)->fbb.AddOffset(FIELD_0, offset);
    return DlResult(DL_OK);
  };
  ExtractFct extract = [](const std::string&, const std::string&, const void* table, IExtCfgBase* part,
                          const ReplyFct&) {
    const auto* main = static_cast<const flatbuffers::Table*>(table);
    const auto* sub = main->GetPointer<const flatbuffers::Table*>(FIELD_0);
    // GetPointer gives null for a field that was not written, so a main table without the
    // sub-table is reported instead of dereferenced.
    if (sub == nullptr) {
      return DlResult(DL_INVALID_CONFIGURATION);
    }
    static_cast<TextPart*>(part)->text = sub->GetPointer<const flatbuffers::String*>(FIELD_0)->str();
    return DlResult(DL_OK);
  };
  const std::uint64_t h = mgr.registerCfgCreator(ObjectType::Axis, textCreator("hello"), accept(), pattern, build,
                                                 addFct, extract);
  FakeAxis axis;
  std::unique_ptr<IExtCfg> source = mgr.createExtCfg(&axis);
  std::unique_ptr<IExtCfg> target = mgr.createExtCfg(&axis);
  // The creator already fills in "hello". Without clearing it, the final comparison would pass
  // even if nothing were extracted.
  static_cast<TextPart*>(target->get(h))->text.clear();

  flatbuffers::FlatBufferBuilder fbb;
  ExtCfgOffsets offsets;
  // The sub-tables are built before the main table is begun below, for the same nesting rule; only
  // their offsets are added while it is open.
  ASSERT_EQ(static_cast<uint32_t>(mgr.buildSubFBSFromCfg("motion/axs/x/cfg", pattern, fbb, nullptr, offsets, source.get(), nullptr)),
            0u);
  ASSERT_EQ(offsets.offsets.size(), 1u);
  EXPECT_EQ(offsets.kind, ObjectType::Axis);
  MainTableBuilder main{fbb};
  const auto start = fbb.StartTable();
  ASSERT_EQ(static_cast<uint32_t>(mgr.addSubFBSToMainFBS(&main, offsets)), 0u);
  fbb.Finish(flatbuffers::Offset<flatbuffers::Table>(fbb.EndTable(start)));

  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(fbb.GetBufferPointer());
  ASSERT_EQ(static_cast<uint32_t>(mgr.extractSubFBS("motion/axs/x/cfg", pattern, table, target.get(), nullptr)), 0u);
  EXPECT_EQ(static_cast<TextPart*>(target->get(h))->text, "hello");

  // A pattern no registration bears.
  ExtCfgOffsets none;
  EXPECT_EQ(static_cast<uint32_t>(mgr.buildSubFBSFromCfg("motion/kin/k/cfg", "motion/kin/*/cfg", fbb, nullptr, none, source.get(), nullptr)),
            0u);
  EXPECT_TRUE(none.offsets.empty());
  EXPECT_EQ(none.kind, ObjectType::Kinematics);

  // A withdrawn registration is reported, not called.
  ASSERT_TRUE(mgr.unregisterCfgCreator(ObjectType::Axis, h));
  // The source still holds the part made under h, but its functions are withdrawn. That is an
  // error, unlike the pattern above that no registration bears, which succeeds with no offsets.
  EXPECT_EQ(static_cast<uint32_t>(mgr.buildSubFBSFromCfg("motion/axs/x/cfg", pattern, fbb, nullptr, offsets, source.get(), nullptr)),
            static_cast<std::uint32_t>(DL_INVALID_CONFIGURATION));
}

// Offsets come from the node that built them; a handle that no longer has
// an add function (withdrawn, or beyond the kind's registrations) is
// answered, never called.
TEST(ExtCfgMgr, AddingSubTablesOfAWithdrawnOrUnknownHandleIsRefused) {
  ExtCfgMgr mgr;
  int adds = 0;
  BuildFct build = [](const std::string&, const std::string&, flatbuffers::FlatBufferBuilder&, const void*,
                      flatbuffers::Offset<void>&, const IExtCfgBase*, const ReplyFct&) { return DlResult(DL_OK); };
  AddFct addFct = [&adds](void*, flatbuffers::Offset<void>) {
    ++adds;
    return DlResult(DL_OK);
  };
  ExtractFct extract = [](const std::string&, const std::string&, const void*, IExtCfgBase*, const ReplyFct&) {
    return DlResult(DL_OK);
  };
  const std::uint64_t h = mgr.registerCfgCreator(ObjectType::Axis, textCreator("x"), accept(), "motion/axs/*/cfg",
                                                 build, addFct, extract);
  flatbuffers::FlatBufferBuilder fbb;
  MainTableBuilder main{fbb};
  struct Case {
    std::uint64_t handle;
    bool withdraw;
  };
  // The order matters: h + 7 is tried while h is still registered, and only then is h withdrawn
  // and tried itself.
  for (const Case& c : {Case{h + 7, false}, Case{h, true}}) {
    if (c.withdraw) {
      ASSERT_TRUE(mgr.unregisterCfgCreator(ObjectType::Axis, h));
    }
    ExtCfgOffsets offsets;
    offsets.kind = ObjectType::Axis;
    // The offset refers to no real table. It is never used, because the add function must not be
    // called; the counter checks that at the end.
    offsets.offsets.push_back({c.handle, flatbuffers::Offset<void>(4)});
    EXPECT_EQ(static_cast<std::uint32_t>(mgr.addSubFBSToMainFBS(&main, offsets)),
              static_cast<std::uint32_t>(DL_INVALID_CONFIGURATION))
        << c.handle;
  }
  EXPECT_EQ(adds, 0);
}

TEST(ExtCfgMgr, PersistenceRequests) {
  std::string path = "old", id = "oldId", phase = "oldPhase";
  Variant full = ExtCfgMgr::createPersistenceDataS("/cfg/a", "1234", "SAVE");
  EXPECT_EQ(full.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  ASSERT_EQ(ExtCfgMgr::extractPersistenceDataS(full, path, id, phase), EXT_CFG_OK);
  EXPECT_EQ(path, "/cfg/a");
  EXPECT_EQ(id, "1234");
  EXPECT_EQ(phase, "SAVE");

  Variant onlyPath;
  createPersistenceData("/cfg/b", nullptr, nullptr, &onlyPath);
  ASSERT_EQ(extractPersistenceData(&onlyPath, path, id, phase), EXT_CFG_OK);
  EXPECT_EQ(path, "/cfg/b");
  // Outputs whose member is absent from the request keep what they had, here the id of the first
  // request.
  EXPECT_EQ(id, "1234");  // absent: unchanged

  Variant noPath = ExtCfgMgr::createPersistenceDataS(nullptr, "x", "LOAD");
  EXPECT_EQ(ExtCfgMgr::extractPersistenceDataS(noPath, path, id, phase), EXT_CFG_INVALID_PERSISTENCE_DATA);
  // The request did carry the id "x", yet without a path it is refused as a whole and no output is
  // touched.
  EXPECT_EQ(id, "1234");

  Variant garbage;
  const std::uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
  garbage.setFlatbuffers(junk, sizeof junk);
  EXPECT_EQ(ExtCfgMgr::extractPersistenceDataS(garbage, path, id, phase), EXT_CFG_INVALID_PERSISTENCE_DATA);
  Variant wrongType;
  wrongType.setValue("text");
  EXPECT_EQ(ExtCfgMgr::extractPersistenceDataS(wrongType, path, id, phase), EXT_CFG_INVALID_PERSISTENCE_DATA);
  // The free function takes a pointer, so null has to be answered like any other unusable request.
  EXPECT_EQ(extractPersistenceData(nullptr, path, id, phase), EXT_CFG_INVALID_PERSISTENCE_DATA);
  EXPECT_EQ(path, "/cfg/b");
}

TEST(ExtCfgMgr, UnregisteringWaitsForARunningWalk) {
  ExtCfgMgr mgr;
  // These flags are shared between the test's thread, which runs the build callback, and the
  // stopper thread, hence atomic.
  std::atomic<bool> inside{false};
  std::atomic<bool> unregistered{false};
  std::atomic<bool> calledAfterWithdrawal{false};
  BuildFct build = [&](const std::string&, const std::string&, flatbuffers::FlatBufferBuilder&, const void*,
                       flatbuffers::Offset<void>&, const IExtCfgBase*, const ReplyFct&) {
    inside = true;
    // The pause gives the stopper time to call unregisterCfgCreator in the middle of the walk. If
    // that call returned without waiting, unregistered would be set by the time the callback goes
    // on.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (unregistered.load()) {
      calledAfterWithdrawal = true;  // the extension's code would be gone
    }
    return DlResult(DL_OK);
  };
  AddFct addFct = [](void*, flatbuffers::Offset<void>) { return DlResult(DL_OK); };
  ExtractFct extract = [](const std::string&, const std::string&, const void*, IExtCfgBase*, const ReplyFct&) {
    return DlResult(DL_OK);
  };
  const auto h = mgr.registerCfgCreator(ObjectType::Axis, textCreator("x"), accept(), "motion/axs/*/cfg", build,
                                        addFct, extract);
  FakeAxis axis;
  auto ext = mgr.createExtCfg(&axis);
  std::thread stopper([&] {
    // Holds back the unregistering until the callback is running; done earlier, it would only
    // withdraw a registration that nobody is using.
    while (!inside.load()) {
      std::this_thread::yield();
    }
    EXPECT_TRUE(mgr.unregisterCfgCreator(ObjectType::Axis, h));
    unregistered = true;
  });
  flatbuffers::FlatBufferBuilder fbb;
  ExtCfgOffsets offsets;
  EXPECT_EQ(static_cast<uint32_t>(mgr.buildSubFBSFromCfg("motion/axs/a/cfg", "motion/axs/*/cfg", fbb, nullptr, offsets, ext.get(), nullptr)),
            0u);
  // Joined before the flag is read and before the locals go out of scope, as the thread holds
  // references to them.
  stopper.join();
  EXPECT_FALSE(calledAfterWithdrawal.load());
}

}  // namespace
