// The stored form of the axis configuration follows from its schemas: each
// table's fields by slot, with their types and defaults, as built into the
// .bfbs files the provider registers.

#include <fstream>
#include <sstream>

#include <flatbuffers/reflection.h>
#include <gtest/gtest.h>
#include "testing/build_path.h"

namespace {

namespace rf = reflection;

// One expected table field. An entry carries no slot number of its own: its index in
// Schema::fields is the slot that is looked up with field->id().
struct Field {
  const char* name;
  rf::BaseType type;
  // Holds the defaults of bool, integer and double fields alike, so true is written as 1.0. An
  // entry that leaves it out expects zero, the default FlatBuffers gives a scalar whose schema
  // names none.
  double numericDefault = 0.0;
};

// One schema file and its root table by fully qualified name. The two names are given separately
// because one does not follow from the other: axsCfgWindowsForCycStateData.bfbs holds
// AxsCfgWindowsForStateData.
struct Schema {
  const char* file;
  const char* table;
  std::vector<Field> fields;
};

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string instead
// of an error, which the caller's first assertion turns into a failure naming the file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each schema's root table, its fields by slot, their types and defaults.
void expectSchemas(const std::vector<Schema>& schemas) {
  // The ASSERT macros return from this function, so the first fatal mismatch leaves the remaining
  // schemas unchecked, while an EXPECT mismatch is recorded and the loop goes on.
  for (const auto& schema : schemas) {
    const std::string bytes = readFile(std::string(testing_support::buildPath(MOV_NODES_MODULE_BFBS_DIR)) + "/" + schema.file);
    ASSERT_FALSE(bytes.empty()) << schema.file;
    // The accessors below follow offsets stored in the buffer without checking bounds, so the
    // bytes are verified before the first one is used.
    flatbuffers::Verifier verifier(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(rf::VerifySchemaBuffer(verifier)) << schema.file;
    // Points into bytes and copies nothing; s, table and field are valid only while bytes lives,
    // which is one pass of the loop.
    const rf::Schema* s = rf::GetSchema(bytes.data());
    ASSERT_NE(s->root_table(), nullptr) << schema.file;
    EXPECT_EQ(s->root_table()->name()->str(), schema.table) << schema.file;
    const rf::Object* table = s->objects()->LookupByKey(schema.table);
    ASSERT_NE(table, nullptr) << schema.table;
    // Equal counts, together with the bound on the id below, mean that no field of the file is
    // missing from the expectation and none is left over.
    ASSERT_EQ(table->fields()->size(), schema.fields.size()) << schema.table;
    for (const rf::Field* field : *table->fields()) {
      ASSERT_LT(field->id(), schema.fields.size()) << schema.table;
      // Reflection lists a table's fields sorted by name, not by slot, so the expectation is found
      // by id: in AxsCfgProperties, category comes before modulo in the file's list but is
      // compared with entry 4.
      const Field& expected = schema.fields[field->id()];
      EXPECT_EQ(field->name()->str(), expected.name) << schema.table << " slot " << field->id();
      EXPECT_EQ(field->type()->base_type(), expected.type) << schema.table << "." << expected.name;
      // Tables, strings and vectors have no numeric default to compare.
      if (expected.type != rf::BaseType::Obj && expected.type != rf::BaseType::String &&
          expected.type != rf::BaseType::Vector) {
        // Reflection keeps real and integer defaults in separate fields. The Int field reaction is
        // read from default_integer as 4 and widened to 4.0, a Bool default of true becomes 1.0,
        // and vel takes its 1.0 from default_real.
        const double numericDefault = expected.type == rf::BaseType::Double
                                          ? field->default_real()
                                          : static_cast<double>(field->default_integer());
        // Exact comparison is enough, as the expected values 0, 1 and 4 have exact double forms.
        EXPECT_EQ(numericDefault, expected.numericDefault) << schema.table << "." << expected.name;
      }
    }
  }
}

TEST(AxsSchemas, FieldsBySlotWithTypesAndDefaults) {
  using B = rf::BaseType;
  // The order inside the braces is the check itself: an entry put in the middle moves those after
  // it to the next slot. A field appended to a schema belongs at the end of its list here.
  const std::vector<Schema> schemas = {
      {"axsCfg.bfbs", "motion.core.fbtypes.AxsCfg",
       {{"objectType", B::String}, {"axisProfile", B::String}, {"lim", B::Obj}, {"functions", B::Obj},
        {"properties", B::Obj}, {"units", B::Obj}, {"kinProperties", B::Obj}, {"devErrReaction", B::Obj},
        {"realtimeInputs", B::Obj}}},
      {"axsCfgFunctions.bfbs", "motion.core.fbtypes.AxsCfgFunctions",
       {{"coupling", B::Obj}, {"calculationPipelines", B::Vector}, {"posMode", B::Obj}, {"extrapolation", B::Obj},
        {"encoder", B::Obj}, {"driveSafeLimitedSpeed", B::Obj}, {"cyclicStatusData", B::Obj},
        {"operationModeSwitch", B::Obj}, {"maximumValueMonitoring", B::Bool}, {"ignoreAxisProfile", B::Bool},
        {"openLoop", B::Bool}, {"belt", B::Obj}, {"filter", B::Obj}}},
      {"axsCfgCoupling.bfbs", "motion.core.fbtypes.AxsCfgCoupling", {{"gantry", B::Obj}, {"syncMotion", B::Obj}}},
      {"axsCfgGantry.bfbs", "motion.core.fbtypes.AxsCfgGantry",
       {{"member", B::Bool}, {"moveAllowed", B::Bool}, {"multiBrakeDyn", B::Bool}}},
      {"axsCfgProperties.bfbs", "motion.core.fbtypes.AxsCfgProperties",
       {{"axsType", B::String}, {"modulo", B::Bool}, {"moduloValue", B::Double}, {"moduloValueUnit", B::String},
        {"category", B::Obj}}},
      {"axsCfgCategory.bfbs", "motion.core.fbtypes.AxsCfgCategory", {{"category", B::Byte}}},
      {"axsCfgBelt.bfbs", "motion.core.fbtypes.AxsCfgBelt",
       {{"isBeltAxis", B::Bool}, {"beltValConversionFactor", B::Double}, {"coordSysNameBeltDefault", B::String},
        {"nominatorUnit", B::String}, {"denominatorUnit", B::String}}},
      {"axsCfgEncoder.bfbs", "motion.core.fbtypes.AxsCfgEncoder",
       {{"outputRevLoadGear", B::UInt}, {"inputRevLoadGear", B::UInt}, {"resolution", B::UInt},
        {"feedConst", B::Double}, {"filterType", B::Byte}, {"cutoffFrequency", B::Double},
        {"feedConstUnit", B::String}, {"cutoffFrequencyUnit", B::String}}},
      {"axsCfgDriveSLS.bfbs", "motion.core.fbtypes.AxsCfgDriveSLS",
       {{"velSLS", B::Double}, {"velSLSUnit", B::String}, {"enable", B::Bool}}},
      {"axsCfgCyclicStatusData.bfbs", "motion.core.fbtypes.AxsCfgCyclicStatusData",
       {{"windows", B::Obj}, {"remanent", B::Bool}}},
      {"axsCfgWindowsForCycStateData.bfbs", "motion.core.fbtypes.AxsCfgWindowsForStateData",
       {{"standstill", B::Double}, {"inVel", B::Double}, {"inPos", B::Double}, {"inTrq", B::Double},
        {"standstillUnit", B::String}, {"inVelUnit", B::String}, {"inPosUnit", B::String},
        {"inTrqUnit", B::String}}},
      {"axsCfgEstopSettings.bfbs", "motion.core.fbtypes.AxsCfgEstopSettings",
       {{"noErr", B::Byte}, {"noDeviceErrInfo", B::Byte}, {"deviceLightErr", B::Byte},
        {"deviceFieldbusErr", B::Byte}, {"deviceCriticalErr", B::Byte}, {"deviceFatalErr", B::Byte}}},
      {"axsCfgDeviceErrorReaction.bfbs", "motion.core.fbtypes.AxsCfgDeviceErrorReaction",
       {{"userEstopLim", B::Obj}, {"eStop", B::Obj}, {"devNotFollowing", B::Obj}}},
      {"axsCfgDevNotFollowing.bfbs", "motion.core.fbtypes.AxsCfgDevNotFollowing", {{"reaction", B::Int, 4.0}}},
  };
  expectSchemas(schemas);
}

// The request tables of the axis command nodes, as a peer builds them.
TEST(AxsSchemas, CommandRequestTablesBySlotWithTypesAndDefaults) {
  using B = rf::BaseType;
  // Here many defaults are not zero. An unset scalar is not stored in the buffer, so a peer that
  // leaves out buffered or doStop sends true, and a changed default would alter the meaning of
  // requests already built.
  expectSchemas({
      {"dynamicLimits.bfbs", "motion.core.fbtypes.DynamicLimits",
       {{"vel", B::Double, 1.0}, {"acc", B::Double, 1.0}, {"dec", B::Double, 1.0}, {"jrkAcc", B::Double},
        {"jrkDec", B::Double}}},
      {"axsCmdPosData.bfbs", "motion.core.fbtypes.AxsCmdPosData",
       {{"pos", B::Double}, {"buffered", B::Bool, 1.0}, {"dynLim", B::Obj}, {"posDir", B::Byte}}},
      {"axsCmdVelData.bfbs", "motion.core.fbtypes.AxsCmdVelData",
       {{"targetVel", B::Double, 1.0}, {"driveVelMode", B::Bool}, {"buffered", B::Bool, 1.0}, {"dynLim", B::Obj}}},
      {"axsCmdJogData.bfbs", "motion.core.fbtypes.AxsCmdJogData",
       {{"dir", B::String}, {"incr", B::Double}, {"dynLim", B::Obj}}},
      {"axsCmdTrqData.bfbs", "motion.core.fbtypes.AxsCmdTrqData",
       {{"targetTrq", B::Double, 1.0}, {"trqRamp", B::Double}, {"dynLim", B::Obj}}},
      {"axsCmdStopData.bfbs", "motion.core.fbtypes.AxsCmdStopData",
       {{"doStop", B::Bool, 1.0}, {"dec", B::Double, 1.0}, {"jrkDec", B::Double}}},
      {"axsCmdAbortData.bfbs", "motion.core.fbtypes.AxsCmdAbortData", {{"dec", B::Double, 1.0}, {"jrkDec", B::Double}}},
  });
}

}  // namespace
