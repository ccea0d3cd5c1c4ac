// The axis collection and the axis configuration nodes through a client of
// a booted host's broker: what each node answers to a foreign request or
// write value, with its own text and codes, and how axes are created,
// renamed, listed and removed.

#include "cfg_host_fixture.h"

#include <cmath>
#include <limits>

#include "axsCfgCategory_generated.h"
#include "axsCfgCoupling_generated.h"
#include "axsCfgEncoder_generated.h"
#include "axsCfgEstopDynamicLimits_generated.h"
#include "axsCfgEstopSettings_generated.h"
#include "axsCfgFilter_generated.h"
#include "axsCfgFunctions_generated.h"
#include "axsCfgKinProperties_generated.h"
#include "axsCfgLimits_generated.h"
#include "axsCfgOperationModeSwitch_generated.h"
#include "axsCfgPosMode_generated.h"
#include "axsCfgProperties_generated.h"
#include "axsCfgWindowsForCycStateData_generated.h"
#include "axsCfg_generated.h"
#include "metadata_generated.h"
#include "persistence_param_generated.h"
#include "rtInputsCfg_generated.h"

namespace {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

class AxsCfgHostTest : public cfg_host_test::CfgHostTest {
 protected:
  // "main/detail text" of an answer's diagnosis.
  static std::string diagnosis(const dl::Variant& answer) {
    const std::vector<std::string> lines = testing_support::diagnosisLines(answer);
    return lines.empty() ? "no diagnosis" : lines[0];
  }
  static dl::Variant text(const std::string& value) {
    dl::Variant v;
    v.setValue(value);
    return v;
  }
  static bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
};

// A table of only the fields `fill` adds, zeros written.
template <typename Fill>
dl::Variant table(Fill fill) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  fbb.Finish(fill(fbb));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

dl::Variant empty() {
  dl::Variant v;
  v.setType(dl::VariantType::EMPTY);
  return v;
}

TEST_F(AxsCfgHostTest, EachSectionAnswersForeignValuesWithItsOwnText) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  const std::string cfg = "motion/axs/A1/cfg";
  const std::string fn = cfg + "/functions";
  const struct {
    std::string address;
    const char* request;  // refusal of a request that is no table of the node
    const char* data;     // refusal of written data that is no table of the node
  } sections[] = {
      {cfg, "Invalid axis configuration request data", "Invalid axis configuration data"},
      {cfg + "/realtime-inputs", "Invalid configuration request data for real-time inputs of Axis A1.",
       "Invalid configuration data for real-time inputs of Axis A1."},
      {cfg + "/lim", "Invalid axis limit configuration data", "Invalid axis limit data."},
      {cfg + "/properties", "Invalid axis properties configuration request data.",
       "Invalid axis properties configuration data."},
      {cfg + "/kin-properties", "Invalid axis properties configuration request data for axis A1.",
       "Invalid axis properties configuration data for axis A1."},
      {fn, "Invalid axis function configuration request data.", "Invalid axis function configuration data."},
      {fn + "/coupling", "Invalid axis coupling configuration request data.",
       "Invalid axis coupling configuration data."},
      {fn + "/coupling/gantry", "Invalid gantry configuration request data.", "Invalid gantry configuration data."},
      {fn + "/belt", "Invalid belt axis configuration request data for Axis A1.",
       "Invalid belt axis configuration data for Axis A1."},
      {fn + "/encoder", "Invalid encoder axis configuration request data.", "Invalid encoder axis configuration data."},
      {fn + "/filter", "Invalid filter configuration request data.", "Invalid filter configuration data."},
      {fn + "/extrapolation", "Invalid axis properties configuration request data.",
       "Invalid axis extrapolation configuration data."},
      {fn + "/pos-mode", "Invalid axis properties configuration request data.",
       "Invalid axis position mode configuration data."},
      {fn + "/operation-mode-switch", "Invalid axis operation-mode-switch configuration request data.",
       "Invalid axis operation-mode-switch configuration data."},
      {fn + "/safe-motion/drive-safe-limited-speed",
       "Invalid configuration request data for safe limited speed of Axis A1.",
       "Invalid configuration data for safe limited speed of Axis A1."},
      {fn + "/cyclic-status-data", "Invalid configuration request data for cyclic status data of Axis A1.",
       "Invalid configuration data for cyclic status data of Axis A1."},
      {fn + "/cyclic-status-data/windows", "Invalid axis limit configuration data",
       "Invalid windows for cyclic state data of an axis."},
      {cfg + "/dev-err-reaction", "Invalid axis limit configuration data", "Invalid axis device error reaction data."},
      {cfg + "/dev-err-reaction/dev-not-following",
       "Invalid request data for reaction if axis device does not follow command values",
       "Invalid write data for reaction if axis device does not follow command values"},
      {cfg + "/dev-err-reaction/e-stop", "Invalid axis E-Stop type setting request data.",
       "Invalid axis E-Stop type settings data."},
      {cfg + "/dev-err-reaction/user-estop-lim", "Invalid axis limit configuration data", "Invalid axis limit data."},
  };
  for (const auto& s : sections) {
    SCOPED_TRACE(s.address);
    dl::Variant table;
    ASSERT_EQ(client->readSync(s.address, &table, ""), dl::DL_OK) << diagnosis(table);
    ASSERT_EQ(table.getType(), dl::VariantType::FLATBUFFERS);
    dl::Variant request = empty();
    EXPECT_EQ(client->readSync(s.address, &request, ""), dl::DL_TYPE_MISMATCH);
    EXPECT_TRUE(startsWith(diagnosis(request), std::string("090F0051/0C570101 ") + s.request)) << diagnosis(request);
    dl::Variant data = text("A1");
    EXPECT_EQ(client->writeSync(s.address, &data, ""), dl::DL_TYPE_MISMATCH);
    EXPECT_TRUE(startsWith(diagnosis(data), std::string("090F0051/0C570101 ") + s.data)) << diagnosis(data);
    // What was read is taken back as it is.
    dl::Variant back = table;
    EXPECT_EQ(client->writeSync(s.address, &back, ""), dl::DL_OK) << diagnosis(back);
  }
  // The whole configuration holds all nine parts.
  dl::Variant whole;
  ASSERT_EQ(client->readSync(cfg, &whole, ""), dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfg>(whole.getData());
  ASSERT_NE(t->objectType(), nullptr);
  EXPECT_EQ(t->objectType()->str(), "Axis");
  EXPECT_TRUE(t->axisProfile() != nullptr && t->lim() != nullptr && t->functions() != nullptr &&
              t->properties() != nullptr && t->units() != nullptr && t->kinProperties() != nullptr &&
              t->devErrReaction() != nullptr && t->realtimeInputs() != nullptr);
  // The category and the profile name ignore a read's value; their writes
  // want a table and a string.
  for (const std::string& node : {cfg + "/properties/category", cfg + "/axisprofile", std::string("motion/axs/A1")}) {
    dl::Variant request = empty();
    EXPECT_EQ(client->readSync(node, &request, ""), dl::DL_OK) << node << " " << diagnosis(request);
  }
  dl::Variant category = text("DRIVEAXS");
  EXPECT_EQ(client->writeSync(cfg + "/properties/category", &category, ""), dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagnosis(category), "090F0051/0C570101 Invalid data type: String expected")) << diagnosis(category);
  dl::Variant eight;
  const std::uint8_t bytes[8] = {};
  eight.setFlatbuffers(bytes, sizeof bytes);
  EXPECT_EQ(client->writeSync(cfg + "/properties/category", &eight, ""), dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagnosis(eight), "090F0051/0C570101 check flatbuffer failed")) << diagnosis(eight);
  dl::Variant profile;
  profile.setValue(std::uint32_t{5});
  EXPECT_EQ(client->writeSync(cfg + "/axisprofile", &profile, ""), dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagnosis(profile), "090F0051/0C570101 Invalid data type: String expected")) << diagnosis(profile);
}

// What a client meets at the edges of the section nodes: which fields a
// request selects, what an absent field means on a write, and the text of
// each refusal.
TEST_F(AxsCfgHostTest, TheSectionsAnswerTheirEdgeCasesToAClient) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  const std::string cfg = "motion/axs/A1/cfg";
  const std::string fn = cfg + "/functions";
  enum Op { READ, WRITE };
  using Check = std::function<void(const dl::Variant&)>;
  const auto has = [](const auto* t, flatbuffers::voffset_t field) {
    return reinterpret_cast<const flatbuffers::Table*>(t)->GetOptionalFieldOffset(field) != 0;
  };
  const struct {
    const char* what;
    Op op;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    const char* diagnosis;  // its start, for a refusal
    Check check;            // of a read's answer
  } cases[] = {
      // Limits: absent values are written as 0; the first refusal answers.
      {"limits of only the position range", WRITE, cfg + "/lim",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgLimitsBuilder b(fbb);
         b.add_posMin(-10.0);
         b.add_posMax(20.0);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Can't set value velPos=0.000000", {}},
      {"the position range stored, jerks and torques 0", READ, cfg + "/lim", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgLimits>(v.getData());
         EXPECT_DOUBLE_EQ(t->posMin(), -10.0);
         EXPECT_DOUBLE_EQ(t->posMax(), 20.0);
         EXPECT_EQ(t->jrkAcc(), 0.0);
         EXPECT_EQ(t->trqNeg(), 0.0);
         EXPECT_GT(t->velPos(), 0.0) << "the refused velocity kept";
         ASSERT_TRUE(t->trqNegUnit() != nullptr && t->posMinUnit() != nullptr);
       }},
      {"a limit request in mm/min", READ, cfg + "/lim",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("mm/min");
         fbt::AxsCfgLimitsBuilder b(fbb);
         b.add_velPos(123.0);
         b.add_velPosUnit(unit);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgLimits>(v.getData());
         ASSERT_NE(t->velPosUnit(), nullptr);
         EXPECT_EQ(t->velPosUnit()->str(), "mm/min");
         EXPECT_NE(t->velPos(), 123.0) << "the request's value ignored";
       }},
      {"a limit in no unit", WRITE, cfg + "/lim",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("");
         fbt::AxsCfgLimitsBuilder b(fbb);
         b.add_posMin(-10.0);
         b.add_posMinUnit(unit);
         return b.Finish();
       }),
       dl::DL_SUBMODULE_FAILURE, "090F0051/0C570101 Unsupported unit  given", {}},
      // Profile name: any text, the empty one too.
      {"the empty profile name", WRITE, cfg + "/axisprofile", text(""), dl::DL_OK, nullptr, {}},
      {"the empty profile name read", READ, cfg + "/axisprofile", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         ASSERT_EQ(v.getType(), dl::VariantType::STRING);
         EXPECT_STREQ(v.getString(), "");
       }},
      {"a profile name of an axis that is not", WRITE, "motion/axs/A9/cfg/axisprofile", text("P"), dl::DL_INVALID_ADDRESS,
       "090F0053/0C560201", {}},
      // Functions: a request selects members; the flags come always.
      {"the ignore-profile flag written", WRITE, fn,
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgFunctionsBuilder b(fbb);
         b.add_ignoreAxisProfile(true);
         return b.Finish();
       }),
       dl::DL_OK, nullptr, {}},
      {"functions asked for the belt only", READ, fn,
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto belt = fbt::CreateAxsCfgBelt(fbb);
         fbt::AxsCfgFunctionsBuilder b(fbb);
         b.add_belt(belt);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgFunctions>(v.getData());
         EXPECT_NE(t->belt(), nullptr);
         EXPECT_TRUE(t->coupling() == nullptr && t->posMode() == nullptr && t->encoder() == nullptr &&
                     t->filter() == nullptr && t->cyclicStatusData() == nullptr &&
                     t->operationModeSwitch() == nullptr && t->driveSafeLimitedSpeed() == nullptr &&
                     t->extrapolation() == nullptr);
         EXPECT_TRUE(t->ignoreAxisProfile());
       }},
      {"the ignore-profile flag cleared", WRITE, fn,
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgFunctionsBuilder b(fbb);
         b.add_ignoreAxisProfile(false);
         return b.Finish();
       }),
       dl::DL_OK, nullptr, {}},
      {"a false flag is left out", READ, fn, dl::Variant(), dl::DL_OK, nullptr,
       [has](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgFunctions>(v.getData());
         EXPECT_FALSE(has(t, fbt::AxsCfgFunctions::VT_IGNOREAXISPROFILE));
         EXPECT_TRUE(t->coupling() != nullptr && t->belt() != nullptr && t->filter() != nullptr);
       }},
      // Coupling and gantry: the coupling builds the whole gantry table.
      {"a coupling request without the gantry", READ, fn + "/coupling",
       table([](flatbuffers::FlatBufferBuilder& fbb) { return fbt::AxsCfgCouplingBuilder(fbb).Finish(); }),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_EQ(flatbuffers::GetRoot<fbt::AxsCfgCoupling>(v.getData())->gantry(), nullptr); }},
      {"the gantry asked for moveAllowed", READ, fn + "/coupling/gantry",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgGantryBuilder b(fbb);
         b.add_moveAllowed(true);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [has](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgGantry>(v.getData());
         EXPECT_TRUE(has(t, fbt::AxsCfgGantry::VT_MOVEALLOWED));
         EXPECT_FALSE(has(t, fbt::AxsCfgGantry::VT_MEMBER) || has(t, fbt::AxsCfgGantry::VT_MULTIBRAKEDYN));
       }},
      {"an empty gantry table", WRITE, fn + "/coupling/gantry",
       table([](flatbuffers::FlatBufferBuilder& fbb) { return fbt::AxsCfgGantryBuilder(fbb).Finish(); }), dl::DL_OK,
       nullptr, {}},
      // E-stop types: a request selects by presence; -1 changes nothing.
      {"e-stop request of fields 0 and 5", READ, cfg + "/dev-err-reaction/e-stop",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgEstopSettingsBuilder b(fbb);
         b.add_noErr(3);
         b.add_deviceFatalErr(3);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [has](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgEstopSettings>(v.getData());
         EXPECT_TRUE(has(t, fbt::AxsCfgEstopSettings::VT_NOERR) && has(t, fbt::AxsCfgEstopSettings::VT_DEVICEFATALERR));
         EXPECT_FALSE(has(t, fbt::AxsCfgEstopSettings::VT_NODEVICEERRINFO) ||
                      has(t, fbt::AxsCfgEstopSettings::VT_DEVICELIGHTERR) ||
                      has(t, fbt::AxsCfgEstopSettings::VT_DEVICEFIELDBUSERR) ||
                      has(t, fbt::AxsCfgEstopSettings::VT_DEVICECRITICALERR));
         EXPECT_EQ(t->noErr(), 0) << "the setting, not the request's value";
       }},
      {"e-stop -1 everywhere", WRITE, cfg + "/dev-err-reaction/e-stop",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         return fbt::CreateAxsCfgEstopSettings(fbb, -1, -1, -1, -1, -1, -1);
       }),
       dl::DL_OK, nullptr, {}},
      {"e-stop -2 and 7: the first in field order named", WRITE, cfg + "/dev-err-reaction/e-stop",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgEstopSettingsBuilder b(fbb);
         b.add_noDeviceErrInfo(-2);
         b.add_deviceFieldbusErr(7);
         return b.Finish();
       }),
       dl::DL_INVALID_CONFIGURATION,
       "090F0051/0C570101 Invalid E-Stop type setttings on DevErrType of NO_DEVICE_ERR_INFO.", {}},
      // User e-stop limits.
      {"a user e-stop request in no unit", READ, cfg + "/dev-err-reaction/user-estop-lim",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("furlong");
         fbt::AxsCfgEstopDynamicLimitsBuilder b(fbb);
         b.add_decUnit(unit);
         return b.Finish();
       }),
       dl::DL_SUBMODULE_FAILURE, "090F0051/0C570101 unsupported unit furlong given", {}},
      {"a user e-stop request in mm/s^2", READ, cfg + "/dev-err-reaction/user-estop-lim",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("mm/s^2");
         fbt::AxsCfgEstopDynamicLimitsBuilder b(fbb);
         b.add_decUnit(unit);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgEstopDynamicLimits>(v.getData());
         ASSERT_TRUE(t->decUnit() != nullptr && t->jrkDecUnit() != nullptr);
         EXPECT_EQ(t->decUnit()->str(), "mm/s^2");
         EXPECT_DOUBLE_EQ(t->dec(), 2000.0) << "2 m/s^2 of a new axis";
       }},
      // Windows: absent windows are written as 0.
      {"only the in-torque window", WRITE, fn + "/cyclic-status-data/windows",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgWindowsForStateDataBuilder b(fbb);
         b.add_inTrq(3.0);
         return b.Finish();
       }),
       dl::DL_OK, nullptr, {}},
      {"the other windows 0", READ, fn + "/cyclic-status-data/windows", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgWindowsForStateData>(v.getData());
         EXPECT_EQ(t->standstill(), 0.0);
         EXPECT_EQ(t->inVel(), 0.0);
         EXPECT_EQ(t->inPos(), 0.0);
         EXPECT_NE(t->inTrq(), 0.0);
         ASSERT_TRUE(t->standstillUnit() && t->inVelUnit() && t->inPosUnit() && t->inTrqUnit());
       }},
      // Position mode: an empty table writes 0; a unit alone reads nothing.
      {"a window of 5", WRITE, fn + "/pos-mode",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgPosModeBuilder b(fbb);
         b.add_shortestWayWindow(5.0);
         return b.Finish();
       }),
       dl::DL_OK, nullptr, {}},
      {"an empty position mode table", WRITE, fn + "/pos-mode",
       table([](flatbuffers::FlatBufferBuilder& fbb) { return fbt::AxsCfgPosModeBuilder(fbb).Finish(); }), dl::DL_OK,
       nullptr, {}},
      {"the window written as 0", READ, fn + "/pos-mode", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgPosMode>(v.getData());
         EXPECT_EQ(t->shortestWayWindow(), 0.0);
         EXPECT_NE(t->shortestWayWindowUnit(), nullptr);
       }},
      {"a position mode request of a unit alone", READ, fn + "/pos-mode",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("mm");
         fbt::AxsCfgPosModeBuilder b(fbb);
         b.add_shortestWayWindowUnit(unit);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [has](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgPosMode>(v.getData());
         EXPECT_FALSE(has(t, fbt::AxsCfgPosMode::VT_SHORTESTWAYWINDOW) ||
                      has(t, fbt::AxsCfgPosMode::VT_SHORTESTWAYWINDOWUNIT));
       }},
      // Operation mode switch: an absent time changes nothing.
      {"4 ms", WRITE, fn + "/operation-mode-switch",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("ms");
         fbt::AxsCfgOperationModeSwitchBuilder b(fbb);
         b.add_extrapolationTime(4.0);
         b.add_extrapolationTimeUnit(unit);
         return b.Finish();
       }),
       dl::DL_OK, nullptr, {}},
      {"a unit alone", WRITE, fn + "/operation-mode-switch",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("s");
         fbt::AxsCfgOperationModeSwitchBuilder b(fbb);
         b.add_extrapolationTimeUnit(unit);
         return b.Finish();
       }),
       dl::DL_OK, nullptr, {}},
      {"a time in mm", WRITE, fn + "/operation-mode-switch",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("mm");
         fbt::AxsCfgOperationModeSwitchBuilder b(fbb);
         b.add_extrapolationTime(9.0);
         b.add_extrapolationTimeUnit(unit);
         return b.Finish();
       }),
       dl::DL_SUBMODULE_FAILURE, "090F0051/0C570101 Invalid unit", {}},
      {"still 4 ms", READ, fn + "/operation-mode-switch",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("ms");
         fbt::AxsCfgOperationModeSwitchBuilder b(fbb);
         b.add_extrapolationTime(0.0);
         b.add_extrapolationTimeUnit(unit);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgOperationModeSwitch>(v.getData());
         EXPECT_NEAR(t->extrapolationTime(), 4.0, 1e-9);
         ASSERT_NE(t->extrapolationTimeUnit(), nullptr);
         EXPECT_EQ(t->extrapolationTimeUnit()->str(), "ms");
       }},
      // Properties.
      {"properties asked for the modulo flag", READ, cfg + "/properties",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgPropertiesBuilder b(fbb);
         b.add_modulo(true);
         return b.Finish();
       }),
       dl::DL_OK, nullptr,
       [has](const dl::Variant& v) {
         const auto* t = flatbuffers::GetRoot<fbt::AxsCfgProperties>(v.getData());
         EXPECT_TRUE(has(t, fbt::AxsCfgProperties::VT_MODULO));
         EXPECT_TRUE(t->axsType() == nullptr && t->category() == nullptr && t->moduloValueUnit() == nullptr);
         EXPECT_FALSE(has(t, fbt::AxsCfgProperties::VT_MODULOVALUE));
       }},
      {"axis type in lower case", WRITE, cfg + "/properties",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto type = fbb.CreateString("linear");
         fbt::AxsCfgPropertiesBuilder b(fbb);
         b.add_axsType(type);
         b.add_modulo(true);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Axis type missing.", {}},
      {"axis type with a NUL after LINEAR", WRITE, cfg + "/properties",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto type = fbb.CreateString(std::string("LINEAR\0X", 8));
         fbt::AxsCfgPropertiesBuilder b(fbb);
         b.add_axsType(type);
         b.add_modulo(true);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Axis type missing.", {}},
      {"the modulo flag not applied", READ, cfg + "/properties", dl::Variant(), dl::DL_OK, nullptr,
       [](const dl::Variant& v) { EXPECT_FALSE(flatbuffers::GetRoot<fbt::AxsCfgProperties>(v.getData())->modulo()); }},
      {"a modulo value of 0", WRITE, cfg + "/properties",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgPropertiesBuilder b(fbb);
         b.add_moduloValue(0.0);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Can't set value moduloValue=0.000000", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dl::Variant value = c.value;
    const dl::DlResult result =
        c.op == READ ? client->readSync(c.address, &value, "") : client->writeSync(c.address, &value, "");
    EXPECT_EQ(result, c.result) << diagnosis(value);
    if (c.diagnosis != nullptr) {
      EXPECT_TRUE(startsWith(diagnosis(value), c.diagnosis)) << diagnosis(value);
    }
    if (c.check && static_cast<int32_t>(result) >= 0) c.check(value);
  }
  // Each node's own description; read and write, a variable.
  const struct {
    std::string address;
    const char* description;
  } described[] = {
      {cfg + "/lim", "axis limits"},
      {cfg + "/axisprofile", "name of the axis profile this motion object is configured to be connected to"},
      {fn, "axis functions configuration"},
      {fn + "/coupling", "axis functions coupling data"},
      {fn + "/coupling/gantry", "axis gantry data"},
      {cfg + "/dev-err-reaction/e-stop", "axis estop settings"},
      {cfg + "/dev-err-reaction/user-estop-lim", "axis estop user set limits"},
      {fn + "/cyclic-status-data/windows", "windows for cyclic state data of an axis"},
      {fn + "/pos-mode", "axis configuration parameters for position mode"},
      {fn + "/operation-mode-switch", "axis operation mode switch properties"},
      {cfg + "/properties", "axis configuration properties"},
  };
  for (const auto& d : described) {
    SCOPED_TRACE(d.address);
    dl::Variant meta;
    ASSERT_EQ(client->metadataSync(d.address, &meta, ""), dl::DL_OK);
    const auto* m = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
    ASSERT_TRUE(m != nullptr && m->description() != nullptr && m->operations() != nullptr);
    EXPECT_EQ(m->description()->str(), d.description);
    EXPECT_EQ(m->nodeClass(), dl::NodeClass_Variable);
    EXPECT_TRUE(m->operations()->read() && m->operations()->write());
    EXPECT_FALSE(m->operations()->create() || m->operations()->delete_());
  }
}

// A reserve that is not finite, +inf too, is refused and keeps its value
// (the configuration could no longer be saved); the other factor of the
// write is applied.
TEST_F(AxsCfgHostTest, KinematicsReservesThatAreNotFiniteAreRefused) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  const std::string node = "motion/axs/A1/cfg/kin-properties";
  auto reserves = [](double acc, double jrk) {
    return table([&](flatbuffers::FlatBufferBuilder& fbb) { return fbt::CreateAxsCfgKinProperties(fbb, acc, jrk); });
  };
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double acc, jrk;
    const char* refusal;
  } cases[] = {
      {inf, 0.5, "090F0051/0C570101 Invalid value inf for accReserve given (is infinite)"},
      {0.5, std::numeric_limits<double>::quiet_NaN(), "090F0051/0C570101 Invalid value nan for jrkReserve given"},
      {0.5, -0.5, "090F0051/0C570101 Invalid value -0.500000 for jrkReserve given (is negative)"},
  };
  for (const auto& c : cases) {
    dl::Variant written = reserves(c.acc, c.jrk);
    EXPECT_EQ(client->writeSync(node, &written, ""), dl::DL_SUBMODULE_FAILURE) << c.refusal;
    EXPECT_TRUE(startsWith(diagnosis(written), c.refusal)) << diagnosis(written);
  }
  dl::Variant read;
  ASSERT_EQ(client->readSync(node, &read, ""), dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgKinProperties>(read.getData());
  EXPECT_DOUBLE_EQ(t->accReserve(), 0.5);
  EXPECT_DOUBLE_EQ(t->jrkReserve(), 0.5);
  // Negative acceleration reserves and factors above 1 are stored as written.
  dl::Variant kept = reserves(-0.5, 2.0);
  EXPECT_EQ(client->writeSync(node, &kept, ""), dl::DL_OK) << diagnosis(kept);
}

// Writes that a section refuses in part: what the client receives, and
// what stays applied.
TEST_F(AxsCfgHostTest, APartlyRefusedWriteAnswersItsFirstRefusalAndKeepsWhatWasApplied) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  const std::string cfg = "motion/axs/A1/cfg";
  const struct {
    const char* what;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    const char* diagnosis;  // its start
  } writes[] = {
      {"e-stop types 5 and 1", cfg + "/dev-err-reaction/e-stop",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgEstopSettingsBuilder b(fbb);
         b.add_deviceLightErr(5);
         b.add_deviceCriticalErr(1);
         return b.Finish();
       }),
       dl::DL_INVALID_CONFIGURATION, "090F0051/0C570101 Invalid E-Stop type setttings on DevErrType of DEVICE_LIGHT_ERR."},
      {"category 4", cfg + "/properties/category",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         return fbt::CreateAxsCfgCategory(fbb, static_cast<fbt::CategoryOfAxis>(4));
       }),
       dl::DL_INVALID_CONFIGURATION, "090F0051/0C570002 The given category is invalid"},
      {"both sizes too great", cfg + "/realtime-inputs",
       table([](flatbuffers::FlatBufferBuilder& fbb) { return fbt::CreateRTInputsCfg(fbb, 1001, 1002); }),
       dl::DL_INVALID_VALUE,
       "090F0051/0C570101 Array size for type double too great for Axis A1 (received: 1001; limit: 1000)."},
      {"filter type 9", cfg + "/functions/filter",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgFilterBuilder b(fbb);
         b.add_filterType(static_cast<fbt::FilterType>(9));
         b.add_cutoffFrequency(10.0);
         return b.Finish();
       }),
       dl::DL_FAILED, "090F0053/0C570101 Can not write configuration"},
      {"cutoff frequency 0", cfg + "/functions/filter",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgFilterBuilder b(fbb);
         b.add_cutoffFrequency(0.0);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C550293 The cutoff frequency should in range of 0.000 and "},
      {"a cutoff unit without its frequency", cfg + "/functions/filter",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto unit = fbb.CreateString("Hz");
         fbt::AxsCfgFilterBuilder b(fbb);
         b.add_cutoffFrequencyUnit(unit);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Can't set value Filter cutoff frequency=0.000000"},
      {"user e-stop jerk alone", cfg + "/dev-err-reaction/user-estop-lim",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgEstopDynamicLimitsBuilder b(fbb);
         b.add_jrkDec(5.0);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Can't set value dec=0.000000"},
      {"resolution 0", cfg + "/functions/encoder",
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         fbt::AxsCfgEncoderBuilder b(fbb);
         b.add_resolution(0);
         b.add_inputRevLoadGear(4);
         return b.Finish();
       }),
       dl::DL_FAILED, "090F0053/0C570101 Can not write configuration"},
      {"limits refused, sizes stored", cfg,
       table([](flatbuffers::FlatBufferBuilder& fbb) {
         const auto lim = fbt::CreateAxsCfgLimits(fbb);
         const auto sizes = fbt::CreateRTInputsCfg(fbb, 3, 4);
         fbt::AxsCfgBuilder b(fbb);
         b.add_lim(lim);
         b.add_realtimeInputs(sizes);
         return b.Finish();
       }),
       dl::DL_INVALID_VALUE, "090F0051/0C570101 Can't set value velPos=0.000000"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    dl::Variant value = w.value;
    EXPECT_EQ(client->writeSync(w.address, &value, ""), w.result);
    EXPECT_TRUE(startsWith(diagnosis(value), w.diagnosis)) << diagnosis(value);
  }
  dl::Variant estop;
  ASSERT_EQ(client->readSync(cfg + "/dev-err-reaction/e-stop", &estop, ""), dl::DL_OK);
  const auto* e = flatbuffers::GetRoot<fbt::AxsCfgEstopSettings>(estop.getData());
  EXPECT_EQ(e->deviceCriticalErr(), 1);
  EXPECT_EQ(e->deviceLightErr(), 0);
  dl::Variant encoder;
  ASSERT_EQ(client->readSync(cfg + "/functions/encoder", &encoder, ""), dl::DL_OK);
  const auto* enc = flatbuffers::GetRoot<fbt::AxsCfgEncoder>(encoder.getData());
  EXPECT_EQ(enc->inputRevLoadGear(), 4u);
  EXPECT_EQ(enc->resolution(), 1048576u);
  dl::Variant filter;
  ASSERT_EQ(client->readSync(cfg + "/functions/filter", &filter, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbt::AxsCfgFilter>(filter.getData())->filterType(), 0);
  dl::Variant userEstop;
  ASSERT_EQ(client->readSync(cfg + "/dev-err-reaction/user-estop-lim", &userEstop, ""), dl::DL_OK);
  const auto* u = flatbuffers::GetRoot<fbt::AxsCfgEstopDynamicLimits>(userEstop.getData());
  EXPECT_DOUBLE_EQ(u->jrkDec(), 5.0) << "the jerk applied beside the refused deceleration";
  EXPECT_GT(u->dec(), 0.0) << "the deceleration kept";
  ASSERT_TRUE(u->decUnit() != nullptr && u->jrkDecUnit() != nullptr);
  dl::Variant sizes;
  ASSERT_EQ(client->readSync(cfg + "/realtime-inputs", &sizes, ""), dl::DL_OK);
  const auto* rt = flatbuffers::GetRoot<fbt::RTInputsCfg>(sizes.getData());
  EXPECT_EQ(rt->double_array_size(), 3u);
  EXPECT_EQ(rt->int64_array_size(), 4u);
}

TEST_F(AxsCfgHostTest, AxesAreCreatedRenamedListedAndRemoved) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  for (const char* name : {"B1", "A2", "X1"}) ASSERT_TRUE(create("motion/axs", name)) << name << output();
  dl::Variant list;
  ASSERT_EQ(client->browseSync("motion/axs", &list, ""), dl::DL_OK);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.getCount(); ++i) names.emplace_back(list.getStringTable()[i]);
  EXPECT_EQ(names, (std::vector<std::string>{"A2", "B1", "X1"}));

  struct Refusal {
    std::string what;
    dl::DlResult result;
    std::string diagnosis;  // its start
  };
  auto refusedCreate = [&](dl::Variant value, const Refusal& r) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(client->createSync("motion/axs", &value, ""), r.result);
    EXPECT_TRUE(startsWith(diagnosis(value), r.diagnosis)) << diagnosis(value);
  };
  dl::Variant number;
  number.setValue(std::uint32_t{1});
  refusedCreate(number, {"uint32", dl::DL_TYPE_MISMATCH, "090F0051/0C570101 type of data no string"});
  refusedCreate(text(""), {"empty name", dl::DL_INVALID_ADDRESS, "090F0051/0C570101 Invalid axis name: "});
  refusedCreate(text("1X"), {"digit first", dl::DL_INVALID_ADDRESS, "090F0051/0C570101 Invalid axis name: 1X"});
  refusedCreate(text("Abcdefghijklmnopq"),
                {"17 bytes", dl::DL_INVALID_ADDRESS, "090F0051/0C570101 Invalid axis name: Abcdefghijklmnopq"});
  refusedCreate(text("X1"), {"taken", dl::DL_INVALID_CONFIGURATION, ""});

  dl::Variant renamed = text("X2");
  ASSERT_EQ(client->writeSync("motion/axs/X1", &renamed, ""), dl::DL_OK) << diagnosis(renamed);
  ASSERT_EQ(renamed.getType(), dl::VariantType::UINT32);
  EXPECT_EQ(renamed.getUint32(), 0x00100000u);
  dl::Variant name;
  ASSERT_EQ(client->readSync("motion/axs/X2", &name, ""), dl::DL_OK);
  EXPECT_EQ(std::string(name.getString()), "X2");
  dl::Variant gone;
  EXPECT_EQ(client->readSync("motion/axs/X1", &gone, ""), dl::DL_INVALID_ADDRESS);
  EXPECT_TRUE(startsWith(diagnosis(gone), "090F0051/0C560201 Address invalid")) << diagnosis(gone);
  dl::Variant bad = text("9bad");
  EXPECT_EQ(client->writeSync("motion/axs/X2", &bad, ""), dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagnosis(bad), "090F0051/0C570101 Invalid new axis name: 9bad")) << diagnosis(bad);

  EXPECT_EQ(client->removeSync("motion/axs/*", ""), dl::DL_INVALID_ADDRESS);
  EXPECT_TRUE(listed("motion/axs", "A2") && listed("motion/axs", "B1") && listed("motion/axs", "X2"));
  ASSERT_EQ(client->removeSync("motion/axs/X2", ""), dl::DL_OK);
  EXPECT_FALSE(listed("motion/axs", "X2"));
}

// A load of one axis from a file outside the active configuration: the
// persistence refuses the file when it is read, with its own text, and the
// axis keeps its configuration.
TEST_F(AxsCfgHostTest, AnAxisLoadFromOutsideTheConfigurationAnswersThePersistenceRefusal) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  dl::Variant velocity;
  velocity.setValue(7.0);
  ASSERT_EQ(client->writeSync("motion/axs/A1/cfg/lim/vel-pos", &velocity, ""), dl::DL_OK);
  const std::string outside = dir + "/elsewhere/A1.json";
  for (const char* path : {outside.c_str(), "../elsewhere/A1.json"}) {
    SCOPED_TRACE(path);
    dl::Variant param = table([&](flatbuffers::FlatBufferBuilder& b) {
      return comm::datalayer::CreatePersistenceParamDirect(b, path, "host", "LOAD");
    });
    EXPECT_EQ(client->createSync("motion/axs/A1/cfg/load", &param, ""), dl::DL_ALREADY_EXISTS);
    const std::vector<std::string> lines = testing_support::diagnosisLines(param);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("lies outside"), std::string::npos) << lines[0];
    EXPECT_TRUE(startsWith(lines[1], "090F0054/0C560222 Path '")) << lines[1];
    EXPECT_NE(lines[1].find("lies outside"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("@motion/axs/A1/cfg"), std::string::npos) << lines[1];
  }
  dl::Variant kept;
  ASSERT_EQ(client->readSync("motion/axs/A1/cfg/lim/vel-pos", &kept, ""), dl::DL_OK);
  EXPECT_EQ(kept.getFloat64(), 7.0);
}

}  // namespace
