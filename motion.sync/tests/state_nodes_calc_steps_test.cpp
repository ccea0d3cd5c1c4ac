// The calculation-step catalogue through a real data layer: the catalogue
// and step-type nodes, their sub-nodes, the parameter and mutex-parameter
// nodes and the parameter leaves, with the step types the extension
// registers at the object factory and a few of the tests' own.

#include <thread>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "cfg_nodes_fixture.h"
#include "impl/provider/nodes/state/node_state_calc_steps.h"
#include "journal_double.h"
#include "metadata_generated.h"
#include "motion/sync/node_addresses.h"
#include "motion/sync/steps/calc_steps.h"
#include "stateCalcSteps_generated.h"
#include "testing/build_path.h"

namespace nodes_test {
namespace {

namespace fb = motion::sync::fbtypes;
using motion::sync::AllCalcStepParam;
using motion::sync::CalcStepParam;
using motion::sync::DataID;
using motion::sync::ParamVariant;
using motion::sync::SingleParam;

// Root address of the catalogue; the node addresses in the tests are built from it.
const std::string CS = "motion/state/calculation-steps";

// The step types the extension registers, in the factory's order.
const std::vector<std::string> BUILT_IN_STEPS = {
    "Const_REF_ACC", "Const_REF_POS", "Const_REF_VEL", "Derivative_REF_POS_REF_VEL", "Factor_REF_ACC",
    "Factor_REF_POS", "Factor_REF_VEL", "FineAdjust_REF_ACC", "FineAdjust_REF_POS", "FineAdjust_REF_VEL",
    "FirstOrderFilteredOffset_REF_ACC", "FirstOrderFilteredOffset_REF_JRK", "FirstOrderFilteredOffset_REF_POS",
    "FirstOrderFilteredOffset_REF_VEL", "FirstOrderIpoOffset_REF_VEL", "FlexProfile_REF_POS", "GearIn_REF_POS",
    "GearIn_REF_VEL", "Offset_REF_ACC", "Offset_REF_JRK", "Offset_REF_POS", "Offset_REF_VEL", "Placeholder",
    "SecondOrderIpoOffset_REF_POS", "Sum2_REF_POS", "Sum2_REF_VEL", "Sum3_REF_POS", "Sum3_REF_VEL", "Sum4_REF_POS",
    "Sum4_REF_VEL", "TypeChange_REF_ACC_REF_POS", "TypeChange_REF_ACC_REF_VEL", "TypeChange_REF_POS_REF_ACC",
    "TypeChange_REF_POS_REF_VEL", "TypeChange_REF_VEL_REF_ACC", "TypeChange_REF_VEL_REF_POS"};

// Builds one schema entry. The type of the value decides the parameter type the nodes show, so an
// integer parameter needs an explicit std::int64_t.
SingleParam param(const char* description, bool mandatory, ParamVariant value) {
  SingleParam p;
  p.m_description = description;
  p.m_mandatory = mandatory;
  p.m_value = std::move(value);
  return p;
}

// A step type of the tests' own with the schema it is given.
class SchemaStep : public motion::sync::CalcStepPlaceholder {
 public:
  SchemaStep(std::string id, AllCalcStepParam schema) : m_schema(std::move(schema)) { setID(std::move(id)); }
  // The copy takes over the id and the schema, so a step created from the registered one describes
  // the same type. The caller owns the returned object.
  SchemaStep* createNew() const override { return new SchemaStep(getID(), m_schema); }
  // Built from the given schema in place of the placeholder's own, which is how the parameter
  // nodes come to show what a test declares.
  std::unique_ptr<CalcStepParam> getParameterHandler() const override {
    return std::make_unique<CalcStepParam>(m_schema);
  }
  const std::vector<DataID>& getInputs() const override { return m_inputs; }
  const std::vector<DataID>& getOutputs() const override { return m_outputs; }
  const char* getDescription() const override { return "A step type of the tests"; }

  AllCalcStepParam m_schema;
  std::vector<DataID> m_inputs{motion::sync::REF_POS, motion::sync::ACT_VEL};
  std::vector<DataID> m_outputs{motion::sync::REF_ACC};
};

// Registered at the kernel's factory while it lives.
class RegisteredStep {
 public:
  // Registers on construction and keeps the id for the destructor. A constructor returns no
  // result, so the outcome goes to ok, which the tests assert before they read any node.
  RegisteredStep(const std::string& id, AllCalcStepParam schema) : m_id(id) {
    std::unique_ptr<motion::core::IAmCreatable> p(new SchemaStep(id, std::move(schema)));
    ok = !motion::core::isMotionFailure(
        sync_test::Kernel::get().factory->registerObj(p, motion::core::ObjFactoryType::CALCULATION_STEP));
  }
  ~RegisteredStep() {
    // Goes to the kernel's own factory and not through ext.factory, the pointer that a test may
    // have replaced. The step type is thus removed at the end of the test and does not show up in
    // the list the next one compares.
    sync_test::Kernel::get().factory->unregisterObj(m_id.c_str(), motion::core::ObjFactoryType::CALCULATION_STEP);
  }
  bool ok = false;

 private:
  std::string m_id;
};

// Lists the factory's names and one that no longer resolves, as when a step
// type goes between the listing and the lookup.
class VanishingFactory : public motion::core::IObjFactory {
 public:
  // Keeps a reference, so the wrapped factory has to outlive this object. All calls but the
  // listing are passed on unchanged.
  explicit VanishingFactory(motion::core::IObjFactory& real) : m_real(real) {}
  motion::core::MotionResult registerObj(std::unique_ptr<motion::core::IAmCreatable>& obj,
                                         motion::core::ObjFactoryType type) override {
    return m_real.registerObj(obj, type);
  }
  motion::core::MotionResult createObj(const char* id, motion::core::ObjFactoryType type,
                                       motion::core::IAmCreatable*& out) const override {
    return m_real.createObj(id, type, out);
  }
  motion::core::MotionResult clear() override { return m_real.clear(); }
  motion::core::MotionResult getConstObj(const char* id, motion::core::ObjFactoryType type,
                                         const motion::core::IAmCreatable*& out) const override {
    return m_real.getConstObj(id, type, out);
  }
  std::vector<std::string> browseObj(motion::core::ObjFactoryType type) const override {
    auto names = m_real.browseObj(type);
    // The extra name goes in second place, which needs a list of at least one name. The catalogue
    // therefore meets a step type that resolves before it meets the one that does not.
    names.insert(names.begin() + 1, "Gone_REF_POS");
    return names;
  }
  motion::core::MotionResult unregisterObj(const char* id, motion::core::ObjFactoryType type) override {
    return m_real.unregisterObj(id, type);
  }

 private:
  motion::core::IObjFactory& m_real;
};

// A missing vector and an empty one both give an empty result. Tests that need to tell them apart
// check the pointer first.
std::vector<std::string> strs(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  std::vector<std::string> out;
  if (v != nullptr)
    for (const auto* s : *v) out.push_back(s->str());
  return out;
}

std::vector<std::int8_t> bytes(const flatbuffers::Vector<std::int8_t>* v) {
  return v != nullptr ? std::vector<std::int8_t>(v->begin(), v->end()) : std::vector<std::int8_t>{};
}

// An answer of another type gives {99}, which no expectation uses. Without it a wrong type would
// pass as the empty list that Const_REF_POS/inputs expects.
std::vector<std::int8_t> int8s(const Answer& a) {
  if (a.value.getType() != dl::VariantType::ARRAY_INT8) return {99};
  const auto* p = static_cast<const std::int8_t*>(a.value.getData());
  return std::vector<std::int8_t>(p, p + a.value.getCount());
}

// Parameter names, description, mandatory flag, type and unit of a list.
struct ParamRow {
  std::string name;
  bool mandatory;
  fb::ParameterType type;
  std::int8_t unit;
  // Equal means equal in all four fields; the order of the rows is compared by the vector around
  // them.
  bool operator==(const ParamRow& o) const {
    return name == o.name && mandatory == o.mandatory && type == o.type && unit == o.unit;
  }
};
// GoogleTest prints the rows with this when a comparison fails. The casts to int matter for the
// unit: a std::int8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const ParamRow& r) {
  return os << r.name << "/" << r.mandatory << "/" << int(r.type) << "/" << int(r.unit);
}
// A null table, as from an answer that failed, gives no rows, so the comparison fails with a
// message and the test does not crash.
std::vector<ParamRow> rows(const fb::StateCalcStepParams* t) {
  std::vector<ParamRow> out;
  if (t == nullptr || t->params() == nullptr) return out;
  for (const auto* p : *t->params())
    out.push_back({p->name() ? p->name()->str() : "<null>", p->mandatory(), p->type(), p->unit()});
  return out;
}

// The nesting is group, part, parameter name. Factor_REF_VEL gives {{{"Factor"},
// {"FactorDLIdx"}}}: one group with two parts of one name each.
std::vector<std::vector<std::vector<std::string>>> groups(const fb::StateCalcStepMutexParam* t) {
  std::vector<std::vector<std::vector<std::string>>> out;
  if (t == nullptr || t->mutexGroups() == nullptr) return out;
  for (const auto* g : *t->mutexGroups()) {
    // The group is added before its parts are looked at, so a group without parts still counts as
    // an empty one and does not vanish from the comparison.
    out.emplace_back();
    if (g->parts() == nullptr) continue;
    for (const auto* part : *g->parts()) out.back().push_back(strs(part->parameters()));
  }
  return out;
}

// The error text without the " ,DLResult: ..." the provider helper appends.
std::string msg(const Answer& a) {
  // Cuts at the first occurrence of the suffix: "Invalid Address ,DLResult: ..." becomes "Invalid
  // Address". A text without the suffix is returned whole.
  std::string t = a.text();
  const std::size_t at = t.find(" ,DLResult:");
  return at == std::string::npos ? t : t.substr(0, at);
}

class CalcStepCatalogueTest : public CfgNodesTest {
 protected:
  void SetUp() override {
    CfgNodesTest::SetUp();
    // A failed ASSERT in the base's SetUp returns from that function alone, so the failure has to
    // be asked for here before its members are used.
    if (HasFatalFailure()) return;
    stateMgr = std::make_unique<TestProviderMgr>(dlSystem->factory(), testing_support::buildPath(SYNC_NODE_BFBS_DIR));
    // The nodes are added before run(), whose result then tells whether their types were
    // registered.
    motion::sync::provider::NodeStateBase::addCalcStepNodes(*stateMgr);
    ASSERT_TRUE(stateMgr->run()) << "every type of the catalogue registered";
    // The nodes may become reachable some time after run() has returned. The loop polls one of the
    // deepest addresses, up to 400 times with 5 ms between, about 2 s in all, and goes on as soon
    // as it answers.
    for (int i = 0; i < 400; ++i) {
      if (read(CS + "/Factor_REF_VEL/mutex-parameter").result == dl::DL_OK) break;
      std::this_thread::sleep_for(5ms);
    }
  }
  void TearDown() override {
    // First the kernel gets its own factory back: a test may have left a null pointer or the
    // address of a local object that is gone by now. Then the provider manager goes, before the
    // base tears down the data layer it was built on.
    sync_test::Kernel::get().ext.factory = sync_test::Kernel::get().factory.get();
    stateMgr.reset();
    CfgNodesTest::TearDown();
  }
  std::unique_ptr<TestProviderMgr> stateMgr;
  // Collects the traces written during a test; the tests count them by their text.
  motion::sync::test::JournalDouble journal;
};

TEST_F(CalcStepCatalogueTest, CatalogueAndBrowseListEveryRegisteredStepTypeInNameOrder) {
  const Answer all = read(CS);
  ASSERT_EQ(all.result, dl::DL_OK) << all.text();
  // A FlatBuffers table is read in place, so the answer has to stay alive as long as the table is
  // used. That is why the answers here are named variables.
  const auto* t = all.table<fb::StateCalcSteps>();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->steps(), nullptr);
  std::vector<std::string> names;
  for (const auto* s : *t->steps()) names.push_back(s->name()->str());
  // Compares the order as well as the content, so a newly registered step type has to be entered
  // at its sorted place in the expected list.
  EXPECT_EQ(names, BUILT_IN_STEPS) << "the internal placeholder is listed too";

  const Answer browsed = browse(CS);
  ASSERT_EQ(browsed.result, dl::DL_OK);
  EXPECT_EQ(browsed.strings(), BUILT_IN_STEPS);

  // Each entry is the step type's own table.
  for (const auto* s : *t->steps()) {
    // The catalogue and the single node have to describe a step type alike. Reading each type by
    // its own address catches a field that is filled in one of the two and not in the other.
    const Answer one = read(CS + "/" + s->name()->str());
    const auto* single = one.table<fb::StateCalcSingleStep>();
    ASSERT_NE(single, nullptr) << s->name()->str();
    EXPECT_EQ(single->description()->str(), s->description()->str());
    EXPECT_EQ(single->docuRef()->str(), s->docuRef()->str());
    EXPECT_EQ(bytes(single->inputs()), bytes(s->inputs()));
    EXPECT_EQ(bytes(single->outputs()), bytes(s->outputs()));
    EXPECT_EQ(rows(single->parameter()), rows(s->parameter())) << s->name()->str();
    EXPECT_EQ(groups(single->mutexParameter()), groups(s->mutexParameter())) << s->name()->str();
  }
}

TEST_F(CalcStepCatalogueTest, StepTypeTableAndSubNodesAgree) {
  const Answer a = read(CS + "/Factor_REF_VEL");
  const auto* t = a.table<fb::StateCalcSingleStep>();
  ASSERT_NE(t, nullptr) << a.text();
  EXPECT_EQ(t->name()->str(), "Factor_REF_VEL");
  EXPECT_EQ(t->docuRef()->str(), "Ordix MOTION/Synchronized motion/Calculation steps/Factor");
  // The numbers are the kinds of the values: Derivative_REF_POS_REF_VEL below takes 0 and gives 1,
  // so 0 is a reference position and 1 a reference velocity.
  EXPECT_EQ(bytes(t->inputs()), std::vector<std::int8_t>{1});
  EXPECT_EQ(bytes(t->outputs()), std::vector<std::int8_t>{1});
  // Both parameters are marked mandatory although they exclude each other. The list shows the
  // flags as declared; that one stands in for the other is told by the mutex group alone.
  const std::vector<ParamRow> params = {{"Factor", true, fb::ParameterType_DOUBLE, 7},
                                        {"FactorDLIdx", true, fb::ParameterType_INTEGER, 7}};
  EXPECT_EQ(rows(t->parameter()), params) << "byte-wise order, no unit gives 7";
  const std::vector<std::vector<std::vector<std::string>>> mutex = {{{"Factor"}, {"FactorDLIdx"}}};
  EXPECT_EQ(groups(t->mutexParameter()), mutex);

  // The sub-nodes answer plain strings and arrays, while the table holds the same data as fields.
  // Both views are compared, so they cannot drift apart.
  EXPECT_EQ(read(CS + "/Factor_REF_VEL/description").value.getString(), t->description()->str());
  EXPECT_EQ(read(CS + "/Factor_REF_VEL/docu-ref").value.getString(), t->docuRef()->str());
  struct Case {
    std::string address;
    std::vector<std::int8_t> kinds;
  };
  // Const_REF_POS takes no input. Its node still has to answer an array of int8, one without
  // elements, and not an empty or failed value.
  const Case cases[] = {
      {"Factor_REF_VEL/inputs", {1}},
      {"Factor_REF_VEL/outputs", {1}},
      {"Const_REF_POS/inputs", {}},
      {"Const_REF_POS/outputs", {0}},
      {"Derivative_REF_POS_REF_VEL/inputs", {0}},
      {"Derivative_REF_POS_REF_VEL/outputs", {1}},
  };
  for (const auto& c : cases) {
    const Answer r = read(CS + "/" + c.address);
    EXPECT_EQ(r.result, dl::DL_OK) << c.address;
    EXPECT_EQ(int8s(r), c.kinds) << c.address;
  }
}

TEST_F(CalcStepCatalogueTest, ParameterNodesShowTheSchemaWithUnitsKindsAndOrder) {
  // Four parameters for the special cases: a lower-case name for the sort order, a unit, a unit
  // code that stands for no unit, and a text. The integer 0 in mm makes type, flag and unit all
  // equal to 0.
  const RegisteredStep step("Probe_REF_POS",
                            AllCalcStepParam{{{"alpha", param("small letter", false, ParamVariant(std::int64_t{0}, motion::core::UNIT_MM))},
                                              {"Speed", param("has a unit", true, ParamVariant(2.0, motion::core::UNIT_MM_PER_S))},
                                              {"Odd", param("unit code in a gap", false, ParamVariant(1.0, static_cast<motion::core::Unit>(5)))},
                                              {"Name", param("a text", false, "n")}},
                                             {{{"Speed", "Odd"}}}});
  ASSERT_TRUE(step.ok);
  const std::string base = CS + "/Probe_REF_POS/parameter";
  const Answer list = read(base);
  // Sorted byte by byte, so upper case comes before lower case: Name, Odd, Speed, then alpha. The
  // unit code 5 is shown as 7, the same as no unit at all, while mm gives 0 and mm/s gives 1.
  const std::vector<ParamRow> expected = {{"Name", false, fb::ParameterType_STRING, 7},
                                          {"Odd", false, fb::ParameterType_DOUBLE, 7},
                                          {"Speed", true, fb::ParameterType_DOUBLE, 1},
                                          {"alpha", false, fb::ParameterType_INTEGER, 0}};
  // Default values are in the buffers, also 0 for a position unit.
  EXPECT_EQ(rows(list.table<fb::StateCalcStepParams>()), expected) << list.text();
  EXPECT_EQ(browse(base).strings(), (std::vector<std::string>{"Name", "Odd", "Speed", "alpha"}));

  // Default values are in the buffer: false, INTEGER and 0 are written.
  const Answer alpha = read(base + "/alpha");
  const auto* a = alpha.table<fb::StateCalcStepSingleParam>();
  ASSERT_NE(a, nullptr) << alpha.text();
  EXPECT_EQ(a->description()->str(), "small letter");
  // The generated type inherits from flatbuffers::Table privately, so CheckField is reached
  // through a cast. The accessors would not do here: they return the default for an absent field
  // too, while CheckField tells whether the field is stored.
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(a);
  EXPECT_TRUE(table->CheckField(fb::StateCalcStepSingleParam::VT_MANDATORY));
  EXPECT_TRUE(table->CheckField(fb::StateCalcStepSingleParam::VT_TYPE));
  EXPECT_TRUE(table->CheckField(fb::StateCalcStepSingleParam::VT_UNIT));

  // The leaves: the table's unit 7 for none is 9 here.
  struct Leaf {
    // What the four leaves of one parameter answer. The type is a number here: 0 for an integer, 1
    // for a double, 2 for a text.
    std::string param;
    std::string description;
    bool mandatory;
    std::uint64_t type;
    std::int8_t unit;
  };
  const Leaf leaves[] = {{"Speed", "has a unit", true, 1, 1},
                         {"Odd", "unit code in a gap", false, 1, 9},
                         {"Name", "a text", false, 2, 9},
                         {"alpha", "small letter", false, 0, 0}};
  for (const auto& l : leaves) {
    const std::string at = base + "/" + l.param;
    EXPECT_EQ(read(at + "/description").value.getString(), l.description) << l.param;
    const Answer m = read(at + "/mandatory");
    // The type of each answer is checked before its value, since a client depends on the one as
    // much as on the other.
    EXPECT_EQ(m.value.getType(), dl::VariantType::BOOL8);
    EXPECT_EQ(m.value.getBool8(), l.mandatory) << l.param;
    const Answer ty = read(at + "/type");
    EXPECT_EQ(ty.value.getType(), dl::VariantType::UINT64);
    EXPECT_EQ(ty.value.getUint64(), l.type) << l.param;
    const Answer u = read(at + "/unit");
    EXPECT_EQ(u.value.getType(), dl::VariantType::INT8);
    EXPECT_EQ(u.value.getInt8(), l.unit) << l.param;
  }
  const std::vector<std::string> leafNames = {"description", "mandatory", "type", "unit"};
  EXPECT_EQ(browse(base + "/Speed").strings(), leafNames);
  // A browse of a leaf's own address: the ending is not looked at.
  motion::sync::provider::NodeStateCalcStepParamSubNodes subNode(*stateMgr);
  std::vector<std::string> fromLeaf;
  // Called on the node directly, not through the data layer, so the callback has run when onBrowse
  // returns. The strings belong to the variant and are copied inside the callback.
  subNode.onBrowse(base + "/Speed/unit", [&fromLeaf](dl::DlResult r, const dl::Variant* v) {
    EXPECT_EQ(r, dl::DL_OK);
    const char* const* t = v != nullptr ? v->getStringTable() : nullptr;
    for (std::size_t i = 0; t != nullptr && i < v->getCount(); ++i) fromLeaf.emplace_back(t[i]);
  });
  EXPECT_EQ(fromLeaf, leafNames);

  const Answer mutex = read(CS + "/Probe_REF_POS/mutex-parameter");
  // Two names in one part belong together, unlike the two parts of Factor_REF_VEL that exclude
  // each other. They keep the declared order, Speed before Odd, although the parameter list sorts
  // them the other way round.
  const std::vector<std::vector<std::vector<std::string>>> single = {{{"Speed", "Odd"}}};
  EXPECT_EQ(groups(mutex.table<fb::StateCalcStepMutexParam>()), single) << "declared order, one part";
  // Reading again gives a buffer of the same size, so nothing of the first answer is left over in
  // the second.
  EXPECT_EQ(read(CS + "/Probe_REF_POS/mutex-parameter").value.getSize(), mutex.value.getSize());
}

TEST_F(CalcStepCatalogueTest, StepTypeWithoutParametersAnswersEmptyVectors) {
  const RegisteredStep step("Bare_REF_POS", AllCalcStepParam{});
  ASSERT_TRUE(step.ok);
  const std::string at = CS + "/Bare_REF_POS";
  const Answer listed = read(at + "/parameter");
  const auto* list = listed.table<fb::StateCalcStepParams>();
  ASSERT_NE(list, nullptr);
  // Checked on its own because an absent vector would look like an empty one in rows(). A client
  // may go through the list without testing for null.
  ASSERT_NE(list->params(), nullptr);
  EXPECT_EQ(list->params()->size(), 0u);
  const Answer b = browse(at + "/parameter");
  EXPECT_EQ(b.result, dl::DL_OK);
  EXPECT_TRUE(b.strings().empty());
  const Answer mutexed = read(at + "/mutex-parameter");
  const auto* mutex = mutexed.table<fb::StateCalcStepMutexParam>();
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(mutex->mutexGroups(), nullptr);
  EXPECT_EQ(mutex->mutexGroups()->size(), 0u);
  // The schema has no parameters, so any name is unknown. Reading the value and reading the
  // metadata have to refuse it with the same result, text and code.
  const Answer refused[] = {read(at + "/parameter/Any"), metadata(at + "/parameter/Any")};
  for (const Answer& a : refused) {
    EXPECT_EQ(a.result, dl::DL_INVALID_ADDRESS);
    EXPECT_EQ(msg(a), "Invalid address");
    EXPECT_EQ(a.mainCode(), 0x090F0506u);
  }
}

TEST_F(CalcStepCatalogueTest, RefusalsOfUnknownNamesAndLeavesAndOfChanges) {
  struct Case {
    std::string address;
    dl::DlResult result;
    std::uint32_t main;
    std::string text;
  };
  // This text contains the complete address that was asked for, so it is put together from the
  // same parts as the case's address.
  const std::string unknownEnd = "Could not extract uri part /parameter from address " + CS +
                                 "/Factor_REF_VEL/parameter/Factor/bogus";
  // The rows show the order of the checks. An unknown step type is refused first and with a main
  // code of its own, then an unknown parameter, and last an unknown ending: Nope/bogus is reported
  // as an unknown parameter, Factor/bogus as a bad ending.
  const Case cases[] = {
      {CS + "/Nope_REF_POS", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Nope_REF_POS/description", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Nope_REF_POS/outputs", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Nope_REF_POS/parameter", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Nope_REF_POS/parameter/Factor", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Nope_REF_POS/parameter/Factor/type", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Nope_REF_POS/mutex-parameter", dl::DL_INVALID_ADDRESS, 0x090F2001u, "Invalid Address"},
      {CS + "/Factor_REF_VEL/parameter/Nope", dl::DL_INVALID_ADDRESS, 0x090F0506u, "Invalid address"},
      {CS + "/Factor_REF_VEL/parameter/Nope/unit", dl::DL_INVALID_ADDRESS, 0x090F0506u, "Unknown parameter"},
      {CS + "/Factor_REF_VEL/parameter/Nope/bogus", dl::DL_INVALID_ADDRESS, 0x090F0506u, "Unknown parameter"},
      {CS + "/Factor_REF_VEL/parameter/Factor/bogus", dl::DL_INVALID_ADDRESS, 0x090F0506u, unknownEnd},
  };
  for (const auto& c : cases) {
    const Answer a = read(c.address);
    EXPECT_EQ(a.result, c.result) << c.address;
    EXPECT_EQ(a.mainCode(), c.main) << c.address;
    // The detail code is the same for all refusals; the main code and the text tell them apart.
    EXPECT_EQ(a.detailCode(), 0x0C570101u) << c.address;
    EXPECT_EQ(msg(a), c.text) << c.address;
  }
  const Answer m = metadata(CS + "/Nope_REF_POS");
  EXPECT_EQ(m.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(msg(m), "Invalid Address");
  // At least one and not exactly one: the reads in the loop above may have written the same trace.
  EXPECT_GE(journal.count("Address or handle invalid!"), 1u);
  EXPECT_EQ(msg(metadata(CS + "/Factor_REF_VEL/parameter/Nope/unit")), "Unknown parameter");
  EXPECT_EQ(msg(metadata(CS + "/Factor_REF_VEL/parameter/Factor/bogus")), unknownEnd);
  // A refused browse is answered by the node once; the data layer's
  // provider then answers the client from its own tree.
  motion::sync::provider::NodeStateCalcStepParamSubNodes subNode(*stateMgr);
  // Counts the calls, because a callback that is called twice or not at all would not show in the
  // result alone.
  int answers = 0;
  subNode.onBrowse(CS + "/Factor_REF_VEL/parameter/Nope", [&answers](dl::DlResult r, const dl::Variant*) {
    ++answers;
    EXPECT_EQ(r, dl::DL_INVALID_ADDRESS);
  });
  EXPECT_EQ(answers, 1);

  // One address for each level of the tree, from the catalogue down to a parameter's leaf. Writing
  // is refused as unsupported on all of them, whatever the value.
  for (const std::string& at : {CS, CS + "/Factor_REF_VEL", CS + "/Factor_REF_VEL/inputs",
                                CS + "/Factor_REF_VEL/parameter", CS + "/Factor_REF_VEL/parameter/Factor",
                                CS + "/Factor_REF_VEL/parameter/Factor/unit", CS + "/Factor_REF_VEL/mutex-parameter"}) {
    EXPECT_EQ(write(at, text("x")).result, dl::DL_UNSUPPORTED) << at;
  }
}

TEST_F(CalcStepCatalogueTest, MetadataNamesEachNodesTypeAndBrowsing) {
  struct Case {
    std::string address;
    std::string type;
    dl::NodeClass nodeClass;
    bool browse;
  };
  const std::string f = CS + "/Factor_REF_VEL";
  // The leaves below a parameter are marked as browsable, while description, docu-ref, inputs and
  // outputs of the step type are not. This goes with the browse of a leaf address, which answers
  // the parameter's four endings.
  const Case cases[] = {
      {CS, "types/motion/state/calculation-steps", dl::NodeClass_Collection, true},
      {f, "types/motion/state/calculation-steps/calc-step-name", dl::NodeClass_Resource, true},
      {f + "/description", "types/datalayer/string", dl::NodeClass_Variable, false},
      {f + "/docu-ref", "types/datalayer/string", dl::NodeClass_Variable, false},
      {f + "/inputs", "types/datalayer/array-of-int8", dl::NodeClass_Variable, false},
      {f + "/outputs", "types/datalayer/array-of-int8", dl::NodeClass_Variable, false},
      {f + "/parameter", "types/motion/state/calculation-steps/parameter", dl::NodeClass_Collection, true},
      {f + "/parameter/Factor", "types/motion/state/calculation-steps/parameter/param-name", dl::NodeClass_Resource,
       true},
      {f + "/parameter/Factor/description", "types/datalayer/string", dl::NodeClass_Variable, true},
      {f + "/parameter/Factor/mandatory", "types/datalayer/bool8", dl::NodeClass_Variable, true},
      {f + "/parameter/Factor/type", "types/datalayer/int64", dl::NodeClass_Variable, true},
      {f + "/parameter/Factor/unit", "types/datalayer/int8", dl::NodeClass_Variable, true},
      {f + "/mutex-parameter", "types/motion/state/calculation-steps/mutex-parameter", dl::NodeClass_Resource, false},
  };
  for (const auto& c : cases) {
    const Answer a = metadata(c.address);
    // Stops the test on a failure, since an answer that failed holds no metadata to look into.
    ASSERT_EQ(a.result, dl::DL_OK) << c.address << " " << a.text();
    const auto* meta = a.table<dl::Metadata>();
    ASSERT_NE(meta, nullptr) << c.address;
    EXPECT_EQ(meta->nodeClass(), c.nodeClass) << c.address;
    EXPECT_TRUE(meta->operations()->read()) << c.address;
    EXPECT_FALSE(meta->operations()->write()) << c.address;
    EXPECT_EQ(meta->operations()->browse(), c.browse) << c.address;
    ASSERT_NE(meta->references(), nullptr) << c.address;
    ASSERT_GE(meta->references()->size(), 1u) << c.address;
    // The type reference is expected in first place; further references may follow it.
    EXPECT_EQ(meta->references()->Get(0)->type()->str(), "readType") << c.address;
    EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(), c.type) << c.address;
  }
}

// The kind of a parameter value is its variant alternative; any other
// number (a value holding none of the three kinds) is refused with a trace
// and leaves the output as it was. The standard library here never leaves
// these variants empty, so the nodes' answer to it (DL_INVALID_VALUE, once)
// is not reached through a schema.
TEST_F(CalcStepCatalogueTest, ParameterTypeOfEachVariantAlternative) {
  using motion::sync::provider::NodeStateCalcStepSingleParam;
  struct Case {
    std::uint64_t alternative;
    bool ok;
    fb::ParameterType type;
  };
  // Indices 0 to 2 are the three kinds a parameter value can hold. 3 lies just past them, and
  // std::variant_npos is what a variant without a value reports as its index.
  const Case cases[] = {{0, true, fb::ParameterType_INTEGER},
                        {1, true, fb::ParameterType_DOUBLE},
                        {2, true, fb::ParameterType_STRING},
                        {3, false, fb::ParameterType_DOUBLE},
                        {std::variant_npos, false, fb::ParameterType_DOUBLE}};
  NodeStateCalcStepSingleParam node(*stateMgr);  // not registered
  for (const auto& c : cases) {
    // Set anew for each case. The refused rows expect this same DOUBLE back, which shows that a
    // refusal did not write to the output.
    fb::ParameterType type = fb::ParameterType_DOUBLE;
    EXPECT_EQ(node.getParameterType(type, c.alternative), c.ok) << c.alternative;
    EXPECT_EQ(type, c.type) << c.alternative;
  }
  // One trace for each refused number, with the number in its text; the accepted kinds must not
  // add to it.
  EXPECT_EQ(journal.count("Unexpected parameter type 3"), 1u);
  EXPECT_EQ(journal.count("Unexpected parameter type " + std::to_string(std::variant_npos)), 1u);
}

TEST_F(CalcStepCatalogueTest, StepTypeGoneSinceTheListingAndMissingFactoryFailTheRead) {
  VanishingFactory vanishing(*sync_test::Kernel::get().factory);
  // The nodes go through this pointer at the time of a read, so the exchange works on nodes that
  // are already running. TearDown puts the kernel's factory back, also when an assertion ends the
  // test early.
  sync_test::Kernel::get().ext.factory = &vanishing;
  const Answer gone = read(CS);
  // One name that does not resolve fails the whole catalogue: the client gets an error and no
  // shortened list.
  EXPECT_EQ(gone.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(msg(gone), "Invalid Address");
  // The node traces after it has answered.
  for (int i = 0; i < 400 && journal.count("Calc steps flatbuffer creation failed.") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(journal.count("Calc steps flatbuffer creation failed."), 1u);

  // No factory at all is a different failure from an unknown name: an invalid handle and not an
  // invalid address.
  sync_test::Kernel::get().ext.factory = nullptr;
  for (const std::string& at : {CS, CS + "/Factor_REF_VEL"}) {
    const Answer r = read(at);
    EXPECT_EQ(r.result, dl::DL_INVALID_HANDLE) << at;
    EXPECT_EQ(msg(r), "Invalid object Factory") << at;
  }
  // The result and the text are the same for both addresses, but the main code differs: the
  // catalogue reports its own, while a single step type passes on the one from looking up its
  // name.
  EXPECT_EQ(read(CS).mainCode(), 0x090F0505u) << "catalogue read";
  EXPECT_EQ(read(CS + "/Factor_REF_VEL").mainCode(), 0x090F2001u) << "the resolver's code";
  motion::sync::provider::NodeStateCalcSingleStep stepNode(*stateMgr);
  int answers = 0;
  // Asked directly at the node, so that its own answer is seen. Without a factory it has no names
  // to list and has to refuse, again with exactly one call of the callback.
  stepNode.onBrowse(CS, [&answers](dl::DlResult r, const dl::Variant*) {
    ++answers;
    EXPECT_EQ(r, dl::DL_INVALID_HANDLE);
  });
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace nodes_test
