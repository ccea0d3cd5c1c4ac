// The kinematics configuration nodes through a client of a booted host's
// broker: one kinematics made and changed family by family, each request
// with the answer a client gets.

#include <functional>

#include "cfg_host_fixture.h"

#include "feedGroup_generated.h"
#include "kinCfgAxs_generated.h"
#include "kinCfgBeltSync_generated.h"
#include "kinCfgBeltSyncAll_generated.h"
#include "kinCfgDriveSLS_generated.h"
#include "kinCfgJntTrafoAllSets_generated.h"
#include "kinCfgPrepLimits_generated.h"
#include "kinGeoCfg_generated.h"
#include "safeAreasExecErrReaction_generated.h"

namespace {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

class KinCfgHostTest : public cfg_host_test::CfgHostTest {};

template <typename T>
dl::Variant packed(const T& object) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(T::TableType::Pack(fbb, &object));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
dl::Variant text(const char* value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}
dl::Variant number(std::int32_t value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}

template <typename Table>
const Table* root(const dl::Variant& v) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  if (v.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(v.getData());
}
// Whether the answered table carries the field at all.
template <typename Table>
bool carries(const Table* table, flatbuffers::voffset_t field) {
  return reinterpret_cast<const flatbuffers::Table*>(table)->GetOptionalFieldOffset(field) != 0;
}

fbt::KinCfgBeltSyncT belt(const char* name) {
  fbt::KinCfgBeltSyncT b;
  b.name = name;
  b.data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
  b.data->distToStartPlane = 0.1;
  b.data->dynLimFactor = 0.5;
  b.data->coordSysNameCameraDefault = "CAM";
  return b;
}

TEST_F(KinCfgHostTest, EachFamilyAnswersAClientAsItsNodeDoes) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  const std::string kin = "motion/kin";
  const std::string cfg = kin + "/K1/cfg";
  const std::string belts = cfg + "/functions/belt-sync/belts";
  ASSERT_TRUE(create(kin, "K1")) << output();

  fbt::KinGeoCfgT epsilonOnly;
  epsilonOnly.singularity = std::make_unique<fbt::KinCfgSingularityT>();
  epsilonOnly.singularity->epsilon = 0.02;
  epsilonOnly.singularity->unit = "m";
  fbt::KinCfgPrepLimitsT fewCommands;
  fewCommands.maxCmdsInBuffer = 10;

  fbt::KinCfgDriveSLST slsInMm;
  slsInMm.velSLS = 60;
  slsInMm.velSLSUnit = "mm/s";
  fbt::KinCfgDriveSLST slsInM;
  slsInM.velSLSUnit = "m/s";
  fbt::KinCfgDriveSLST slsTooFast = slsInM;
  slsTooFast.velSLS = 2e9;
  fbt::KinCfgJntTrafoAllSetsT noSets;
  noSets.useAxisTrafoFallback = false;
  // An empty list of sets, as opposed to no list.
  flatbuffers::FlatBufferBuilder emptySetsFbb;
  emptySetsFbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(
      emptySetsFbb, emptySetsFbb.CreateVector(std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>>{}), false));
  dl::Variant emptySets;
  emptySets.setFlatbuffers(emptySetsFbb.GetBufferPointer(), emptySetsFbb.GetSize());
  const std::string sls = cfg + "/functions/safe-motion/drive-safe-limited-speed";
  const std::string mcs = cfg + "/coord-systems/mcs";

  enum Op { CREATE, REMOVE, READ, WRITE, BROWSE, METADATA };
  struct Step {
    const char* what;
    Op op;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    const char* text;  // start of the diagnosis text of a refusal
    std::function<void(const dl::Variant&)> check;
  };
  const Step steps[] = {
      // The kinematics object.
      {"a create that is no string", CREATE, kin, number(7), dl::DL_TYPE_MISMATCH, "Wrong type of data", {}},
      {"a name of 17 characters", CREATE, kin, text("ABCDEFGHIJKLMNOPQ"), dl::DL_INVALID_ADDRESS,
       "Invalid address: motion/kin", {}},
      {"a name that exists: the kernel's diagnosis", CREATE, kin, text("K1"), dl::DL_INVALID_CONFIGURATION, nullptr,
       [](const dl::Variant& v) {
         const auto lines = testing_support::diagnosisLines(v);
         ASSERT_FALSE(lines.empty());
         EXPECT_EQ(lines[0].find("Can not create kinematic"), std::string::npos) << lines[0];
       }},
      {"a rename answers the kernel's result", WRITE, kin + "/K1", text("K2"), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getType(), dl::VariantType::UINT32);
         EXPECT_EQ(v.getUint32(), 0x00100000u);
       }},
      {"and back", WRITE, kin + "/K2", text("K1"), dl::DL_OK, nullptr, {}},
      {"a new name refused", WRITE, kin + "/K1", text("1K"), dl::DL_INVALID_VALUE,
       "Invalid new kinematics name: 1K", {}},
      // Its axes.
      {"an axis by its name", CREATE, cfg + "/kin-axs", text("A1"), dl::DL_OK, nullptr, {}},
      {"the same axis again", CREATE, cfg + "/kin-axs", text("A1"), dl::DL_INVALID_VALUE, "Axis name A1 invalid", {}},
      {"the axis as a table", READ, cfg + "/kin-axs/A1", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* a = root<fbt::KinCfgAxs>(v);
         ASSERT_NE(a, nullptr);
         EXPECT_STREQ(a->meaning()->c_str(), "MAIN_AXIS_X");
         EXPECT_STREQ(a->dir()->c_str(), "+");
         EXPECT_EQ(a->acsIndex(), 0);
       }},
      // Its belts: a belt's answer leaves the values at their defaults out.
      {"a belt", CREATE, belts, text("B1"), dl::DL_OK, nullptr, {}},
      {"a second belt", CREATE, belts, text("B2"), dl::DL_OK, nullptr, {}},
      {"a new belt read", READ, belts + "/B1", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* b = root<fbt::KinCfgBeltSync>(v);
         ASSERT_TRUE(b != nullptr && b->data() != nullptr);
         using D = fbt::KinCfgBeltSyncData;
         EXPECT_FALSE(carries(b->data(), D::VT_DISTTOSTARTPLANE));
         EXPECT_FALSE(carries(b->data(), D::VT_DISTTOENDPLANE));
         EXPECT_FALSE(carries(b->data(), D::VT_SYNCLENGTH));
         EXPECT_DOUBLE_EQ(b->data()->dynLimFactor(), 0.1);
         EXPECT_TRUE(carries(b->data(), D::VT_COORDSYSNAMECAMERADEFAULT));
         EXPECT_TRUE(carries(b->data(), D::VT_DISTTOSTARTPLANEUNIT));
       }},
      // A rename onto a belt that exists would keep both and answer
      // success; it is refused and changes nothing.
      {"a rename onto an existing belt", WRITE, belts + "/B1", packed(belt("B2")), dl::DL_INVALID_CONFIGURATION,
       "Belt synchronization configuration for belt B2 already exists.", {}},
      {"the refused write left the belt", READ, belts + "/B1/dyn-lim-factor", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 0.1); }},
      {"a rename to a free name answers the belts", WRITE, belts + "/B1", packed(belt("B3")), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getCount(), 2u);
         EXPECT_STREQ(v.getStringTable()[0], "B2");
         EXPECT_STREQ(v.getStringTable()[1], "B3");
       }},
      {"all belts, read as the single belt is", READ, cfg + "/functions/belt-sync", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* all = root<fbt::KinCfgBeltSyncAll>(v);
         ASSERT_TRUE(all != nullptr && all->belts() != nullptr && all->errorReaction() != nullptr);
         ASSERT_EQ(all->belts()->size(), 2u);
         const auto* fresh = all->belts()->Get(0);
         ASSERT_STREQ(fresh->name()->c_str(), "B2");
         EXPECT_FALSE(carries(fresh->data(), fbt::KinCfgBeltSyncData::VT_DISTTOSTARTPLANE));
         EXPECT_TRUE(carries(all->belts()->Get(1)->data(), fbt::KinCfgBeltSyncData::VT_DISTTOSTARTPLANE));
         EXPECT_FALSE(carries(all->errorReaction(), fbt::KinCfgBeltSyncError::VT_TYPE)) << "retract, the default";
         EXPECT_EQ(all->errorReaction()->type(), fbt::KinBeltErrorReactionType_RETRACT);
       }},
      // Geometry: the singularity epsilon of a written table is applied,
      // so that a restored configuration keeps it.
      {"a geometry with the epsilon only", WRITE, cfg + "/geometry", packed(epsilonOnly), dl::DL_OK, nullptr, {}},
      {"the epsilon applied", READ, cfg + "/geometry/singularity/epsilon/m", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_DOUBLE_EQ(v.getFloat64(), 0.02); }},
      // Preparation limits: raised to 30.
      {"ten commands", WRITE, cfg + "/prep-limits", packed(fewCommands), dl::DL_OK, nullptr, {}},
      {"stored as thirty", READ, cfg + "/prep-limits", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgPrepLimits>(v);
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(t->maxCmdsInBuffer(), 30u);
       }},
      // The feed group of a new kinematics: the default left out.
      {"the feed group", READ, cfg + "/dynamics/default-feedgroup", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::FeedGroupSettings>(v);
         ASSERT_NE(t, nullptr);
         EXPECT_FALSE(carries(t, fbt::FeedGroupSettings::VT_FEEDGROUP));
       }},
      // The safe-area error reaction: light, which is not the default.
      {"the safe-area error reaction", READ, cfg + "/functions/safe-areas/execution-error-reaction", dl::Variant(),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::SafeAreasExecErrReactionSettings>(v);
         ASSERT_NE(t, nullptr);
         EXPECT_TRUE(carries(t, fbt::SafeAreasExecErrReactionSettings::VT_ERRREACTION));
         EXPECT_EQ(static_cast<int>(t->errReaction()), 0);
       }},
      // Drive safe limited speed: a written unit is taken, a request names
      // the unit of the answer, the kernel's bound refuses.
      {"the speed in mm/s", WRITE, sls, packed(slsInMm), dl::DL_OK, nullptr, {}},
      {"read back in m/s", READ, sls, packed(slsInM), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgDriveSLS>(v);
         ASSERT_TRUE(t != nullptr && t->velSLSUnit() != nullptr);
         EXPECT_DOUBLE_EQ(t->velSLS(), 0.06);
         EXPECT_STREQ(t->velSLSUnit()->c_str(), "m/s");
       }},
      {"a request that is no table", READ, sls, text("m/s"), dl::DL_TYPE_MISMATCH,
       "Invalid configuration request data for safe limited speed of Kinematics K1.", {}},
      {"a speed beyond the kernel's bound", WRITE, sls, packed(slsTooFast), dl::DL_INVALID_VALUE,
       "Can't set value velSLS=", {}},
      // Joint-transformation sets: made at the collection, listed, read
      // whole, replaced by a table.
      {"a set", CREATE, mcs, text("S1"), dl::DL_OK, nullptr, {}},
      {"the same set again", CREATE, mcs, text("S1"), dl::DL_INVALID_VALUE, "Set 'S1' already exists", {}},
      {"the sets listed", BROWSE, mcs, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getCount(), 1u);
         EXPECT_STREQ(v.getStringTable()[0], "S1");
       }},
      {"a group the set holds no values of", METADATA, mcs + "/S1/param/groups/geometry", dl::Variant(),
       dl::DL_INVALID_HANDLE, "Unknown parameter group: geometry", {}},
      {"a set that is not there", METADATA, mcs + "/S9/param", dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Unknown set: S9", {}},
      {"all sets with the switches", READ, mcs, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgJntTrafoAllSets>(v);
         ASSERT_TRUE(t != nullptr && t->sets() != nullptr);
         ASSERT_EQ(t->sets()->size(), 1u);
         EXPECT_STREQ(t->sets()->Get(0)->name()->c_str(), "S1");
         EXPECT_TRUE(carries(t, fbt::KinCfgJntTrafoAllSets::VT_USEAXISTRAFOFALLBACK));
         EXPECT_TRUE(t->useAxisTrafoFallback());
       }},
      {"all sets as a text", WRITE, mcs, text("S1"), dl::DL_TYPE_MISMATCH, "Invalid data", {}},
      {"an empty list of sets", WRITE, mcs, emptySets, dl::DL_OK, nullptr, {}},
      {"leaves no set and the switch off", READ, mcs, dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = root<fbt::KinCfgJntTrafoAllSets>(v);
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(t->sets(), nullptr);
         EXPECT_FALSE(t->useAxisTrafoFallback());
       }},
      {"no list of sets", WRITE, mcs, packed(noSets), dl::DL_OK, nullptr, {}},
      {"a set removed that is not there", REMOVE, mcs + "/S1", dl::Variant(), dl::DL_INVALID_HANDLE, nullptr, {}},
      // Removing.
      {"an axis that is not there", REMOVE, cfg + "/kin-axs/A9", dl::Variant(), dl::DL_INVALID_VALUE, nullptr,
       {}},
      {"the kinematics", REMOVE, kin + "/K1", dl::Variant(), dl::DL_OK, nullptr, {}},
      {"a read of it then", READ, kin + "/K1", dl::Variant(), dl::DL_INVALID_ADDRESS, "Address invalid", {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    dl::Variant answer = s.value;
    dl::DlResult r = dl::DL_FAILED;
    switch (s.op) {
      case CREATE:
        r = client->createSync(s.address, &answer, "");
        break;
      case REMOVE:
        r = client->removeSync(s.address, "");
        answer = dl::Variant();
        break;
      case READ:
        r = client->readSync(s.address, &answer, "");
        break;
      case WRITE:
        r = client->writeSync(s.address, &answer, "");
        break;
      case BROWSE:
        r = client->browseSync(s.address, &answer, "");
        break;
      case METADATA:
        r = client->metadataSync(s.address, &answer, "");
        break;
    }
    const auto lines = testing_support::diagnosisLines(answer);
    EXPECT_EQ(r, s.result) << (lines.empty() ? "no diagnosis" : lines[0]);
    if (s.text != nullptr) {
      EXPECT_NE(lines.empty() ? std::string::npos : lines[0].find(s.text), std::string::npos)
          << (lines.empty() ? "no diagnosis" : lines[0]);
    }
    if (s.check) s.check(answer);
  }
}

}  // namespace
