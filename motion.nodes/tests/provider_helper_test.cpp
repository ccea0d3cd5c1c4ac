// Address and name rules, error answers and metadata of the provider
// helper, its function table in the object factory.

#include <cstdarg>

#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/diag_collector.h"
#include "motion/core/obj_factory.h"
#include "motion/core/provider_new/obj_register.h"
#include "nodes_fixture.h"

namespace nodes_test {
namespace {

using pn::ProviderHelper;

// Fixes the edges of the general name rule: 64 characters pass and 65 don't, a digit may come
// first, but a hyphen or underscore may only follow. The escaped bytes are UTF-8 for a letter with
// umlaut and for the euro sign, so characters beyond ASCII are allowed.
TEST(ProviderHelperNames, CheckName) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"a-b_c", true},   {"_abc", false},
      {"-abc", false},              {"\xC3\xA4xis", true},          {"", false},        {"1set", true},
      {"se t", false},              {"s\xE2\x82\xAC", true},        {"a/b", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(ProviderHelper::checkName(name), ok) << name;
}

// The rule for axes and kinematics is narrower than checkName: 16 characters at most, no leading
// digit and no hyphen at all. "1set" or "a-b_c" would thus do as a general name but not as an
// object name.
TEST(ProviderHelperNames, CheckObjectName) {
  const std::pair<std::string, bool> cases[] = {
      {"Axis_1", true},       {"1Axis", false},           {"Axis-1", false}, {std::string(17, 'a'), false},
      {"", false},            {std::string(16, 'a'), true}, {"*", false},    {"..", false},
      {"\xC3\xA4x", true},    {"a/b", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(ProviderHelper::checkObjectName(name), ok) << name;
}

// Covers addresses with a name, with an empty name, of another kind and with a wildcard, which
// counts as a name like any other.
TEST(ProviderHelperAddresses, ObjectNames) {
  struct Case {
    const char* address;
    bool axisOk;
    const char* axisName;
    bool objectOk;
    const char* objectName;
  };
  const Case cases[] = {
      {"motion/axs/a1/cfg/lim", true, "a1", true, "a1"},
      {"motion/axs/a1", true, "a1", true, "a1"},
      {"motion/axs/", false, "", false, ""},
      {"motion/cfg", false, "keep", false, ""},
      {"motion/kin/k1/cfg", false, "keep", true, "k1"},
      {"motion/axs/*/cfg", true, "*", true, "*"},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(ProviderHelper::getAxisName(c.address, name), c.axisOk) << c.address;
    // The axis name is compared on success alone. That a failure can leave the caller's text in
    // place is checked separately after the loop.
    if (c.axisOk) {
      EXPECT_EQ(name, c.axisName) << c.address;
    }
    // Starts with a text no case expects, so the comparison below shows that getObjectName empties
    // its output on failure. getAxisName differs here: for an address of another kind it leaves
    // the text alone.
    std::string object = "x";
    EXPECT_EQ(ProviderHelper::getObjectName(c.address, object), c.objectOk) << c.address;
    EXPECT_EQ(object, c.objectName) << c.address;
  }
  std::string kept = "keep";
  ProviderHelper::getAxisName("motion/cfg", kept);
  EXPECT_EQ(kept, "keep") << "an address of another kind leaves the name";
  ObjectType type = ObjectType::Undefined;
  EXPECT_TRUE(ProviderHelper::getObjectType("motion/kin/k/x/motion/axs/a", type));
  EXPECT_EQ(type, ObjectType::Axis) << "axis wins when both prefixes occur";
  EXPECT_FALSE(ProviderHelper::getObjectType("motion/cfg", type));
  // The variable still held Axis from the call before, so this proves that a failed lookup sets it
  // back.
  EXPECT_EQ(type, ObjectType::Undefined);
  // The main code depends on the kind of address: one for axes, one for kinematics and one for the
  // rest of the configuration.
  EXPECT_EQ(ProviderHelper::getConfigMainDiag("motion/axs/a/cfg"), 0x090F0051u);
  EXPECT_EQ(ProviderHelper::getConfigMainDiag("motion/kin/k/cfg"), 0x090F0052u);
  EXPECT_EQ(ProviderHelper::getConfigMainDiag("motion/cfg"), 0x090F0053u);
}

TEST(ProviderHelperAddresses, Pieces) {
  EXPECT_EQ(ProviderHelper::getTypeString("motion/axs/*/cfg/sets/*/x"), "types/motion/axs/cfg/sets/*/x");
  EXPECT_EQ(ProviderHelper::getTypeString("motion/axs/*/cfg"), "types/motion/axs/cfg");
  EXPECT_EQ(ProviderHelper::getTypeString("m"), "types/m");
  std::string content = "keep";
  // The result is the piece right after the key, here set1, and not the remaining path. The key
  // may be given with or without its slashes.
  EXPECT_TRUE(ProviderHelper::extractWildcardContentFromAddress("motion/cfg/coord-systems/pcs/sets/set1/offset", "sets",
                                                                content));
  EXPECT_EQ(content, "set1");
  // An empty piece after the key is still a find: the call succeeds and clears the text.
  EXPECT_TRUE(ProviderHelper::extractWildcardContentFromAddress("motion/cfg/sets/", "/sets/", content));
  EXPECT_EQ(content, "");
  content = "keep";
  // The key must match a whole piece of the address, so sets isn't found in setsx. An empty key
  // never matches, and neither failure touches the output.
  EXPECT_FALSE(ProviderHelper::extractWildcardContentFromAddress("motion/cfg/setsx/a", "sets", content));
  EXPECT_FALSE(ProviderHelper::extractWildcardContentFromAddress("motion/cfg/sets/a", "", content));
  EXPECT_EQ(content, "keep");
  std::string last = "keep";
  // Without a slash there is no last piece and the output stays. With a slash at the end the last
  // piece exists but is empty, which counts as success.
  EXPECT_FALSE(ProviderHelper::getLastSubNodeOfAddress("noslash", last));
  EXPECT_EQ(last, "keep");
  EXPECT_TRUE(ProviderHelper::getLastSubNodeOfAddress("a/b/", last));
  EXPECT_EQ(last, "");
  std::string out;
  EXPECT_TRUE(ProviderHelper::exchangeLastSubNodeOfAddress("a/b/c", "mm", out));
  EXPECT_EQ(out, "a/b/mm");
  EXPECT_TRUE(ProviderHelper::isAddressForOrientationUnit("motion/kin/k1/cfg/geometry/orientation/units"));
  EXPECT_FALSE(ProviderHelper::isAddressForOrientationUnit("motion/kin/k1/cfg/geometry"));
  // Digits only: leading zeros are fine, while an empty text and a sign are refused.
  EXPECT_TRUE(ProviderHelper::isNumber("0123"));
  EXPECT_FALSE(ProviderHelper::isNumber(""));
  EXPECT_FALSE(ProviderHelper::isNumber("-1"));
  // An empty ending fits any text, and an ending longer than the text must give false rather than
  // read before its start.
  EXPECT_TRUE(pn::stringEndsWith("abc", ""));
  EXPECT_FALSE(pn::stringEndsWith("c", "abc"));
}

// The first two cases lie on either side of the limit: 2^64 - 1 is the largest value that fits,
// and one more is too large. Twenty nines exceed it by far, which catches a check that looks only
// at the last digit added.
TEST(ProviderHelperNumbers, StringToUInt64) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t value;
    const char* error;
  };
  const Case cases[] = {
      {"18446744073709551615", true, 18446744073709551615ULL, ""},
      {"18446744073709551616", false, 0, "number too large"},
      {"99999999999999999999", false, 0, "number too large"},
      {"12a", false, 12, "invalid character in number: 'a'"},
      {"", false, 0, "no number given"},
      {"0", true, 0, ""},
  };
  for (const auto& c : cases) {
    // Starts at 7, a value no case expects, so a result that was never written can't pass for a
    // correct 0.
    std::uint64_t value = 7;
    std::string error;
    EXPECT_EQ(ProviderHelper::stringToUInt64(c.text, value, error), c.ok) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // rfind with position 0 tests for a prefix. After an invalid character the value holds the
    // digits read so far, 12 for "12a"; for the other errors the value isn't compared.
    if (c.ok || std::string(c.error).rfind("invalid", 0) == 0) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// Records what a callback receives, so a test can count the answers and look at the last one.
struct Captured {
  int calls = 0;
  dl::DlResult result{0};
  dl::Variant value;
  // The returned function keeps the address of this object, so the object must neither move nor
  // end before the last answer.
  pn::DlResponseCallback callback() {
    return [this](dl::DlResult r, const dl::Variant* v) {
      ++calls;
      result = r;
      // An answer without a value leaves the former value in place; use a fresh object for each
      // call whose value is examined.
      if (v != nullptr) value = *v;
    };
  }
  // Gives null if the stored value isn't a valid Diagnosis buffer, which is why tests assert on it
  // first. The pointer leads into value, so the next answer can invalidate it.
  const dl::Diagnosis* diagnosis() const {
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    return verifier.VerifyBuffer<dl::Diagnosis>(nullptr) ? flatbuffers::GetRoot<dl::Diagnosis>(value.getData())
                                                         : nullptr;
  }
};

// Checks the text of an error answer: the formatted message, then the name of the result. Codes of
// 0 are left out.
TEST(ProviderHelperAnswers, PlainAndCutAnswers) {
  Captured plain;
  ProviderHelper::sendDlErrorResponse(plain.callback(), dl::DL_INVALID_VALUE, 0, 0, "bad %d", 7);
  ASSERT_EQ(plain.calls, 1);
  EXPECT_EQ(plain.result, dl::DL_INVALID_VALUE);
  const auto* d = plain.diagnosis();
  ASSERT_NE(d, nullptr);
  // Reading an absent field would give its default, so asking for presence is the way to tell a
  // code left out from one that was sent.
  EXPECT_FALSE(flatbuffers::IsFieldPresent(d, dl::Diagnosis::VT_MAINDIAGNOSISCODE));
  EXPECT_FALSE(flatbuffers::IsFieldPresent(d, dl::Diagnosis::VT_DETAILEDDIAGNOSISCODE));
  EXPECT_EQ(d->dynamicDescription()->str(), "bad 7 ,DLResult: DL_INVALID_VALUE");

  Captured cut;
  // The text is cut at 255 characters. With 300 the message alone fills the space, so the part
  // with the result's name is lost, but the codes still arrive.
  const std::string longText(300, 'x');
  ProviderHelper::sendDlErrorResponse(cut.callback(), dl::DL_FAILED, 0x090F2001, 0x0C570101, "%s", longText.c_str());
  ASSERT_NE(cut.diagnosis(), nullptr);
  EXPECT_EQ(cut.diagnosis()->dynamicDescription()->str(), std::string(255, 'x'));
  EXPECT_EQ(cut.diagnosis()->mainDiagnosisCode(), 0x090F2001u);

  Captured unknown;
  // A result code without a known name still gives a complete answer, with "unknown" in the name's
  // place.
  ProviderHelper::sendDlErrorResponse(unknown.callback(), dl::DlResult(0x8FFF0001), 1, 2, "t");
  EXPECT_EQ(unknown.diagnosis()->dynamicDescription()->str(), "t ,DLResult: unknown");

  // An empty callback can't be called, yet the function returns true and must not throw.
  EXPECT_TRUE(ProviderHelper::sendDlErrorResponse(pn::DlResponseCallback(), dl::DL_FAILED, 1, 2, "no callback"));
}

// A collector's entries become the causes of one answer, in the order in which they were added.
// With no entries the list is absent, not empty, so a client has to test for null.
TEST(ProviderHelperAnswers, CollectorAnswerCarriesEveryEntry) {
  std::unique_ptr<IDiagCollector> collector(createDiagCollectorObject());
  Captured empty;
  ProviderHelper::sendDlErrorResponse(empty.callback(), dl::DL_SUBMODULE_FAILURE, 1, 2, *collector, "none");
  ASSERT_NE(empty.diagnosis(), nullptr);
  EXPECT_EQ(empty.diagnosis()->cause(), nullptr);
  // The entry's text is formatted when it is added: "first %d" with 1 is stored as "first 1". The
  // arguments needn't live until the answer is sent.
  collector->addDiagnosis(0x090F0054, 0x0C560222, "motion/axs/a/cfg", "first %d", 1);
  collector->addDiagnosis(0x090F0054, 0x0C560227, "motion/cfg", "%s", "second");
  Captured two;
  ProviderHelper::sendDlErrorResponse(two.callback(), dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C560222, *collector,
                                      "%s", "load failed");
  const auto* d = two.diagnosis();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->cause(), nullptr);
  ASSERT_EQ(d->cause()->size(), 2u);
  EXPECT_EQ(d->cause()->Get(0)->dynamicDescription()->str(), "first 1");
  EXPECT_EQ(d->cause()->Get(0)->entity()->str(), "motion/axs/a/cfg");
  EXPECT_EQ(d->cause()->Get(1)->detailedDiagnosisCode(), 0x0C560227u);
  EXPECT_EQ(d->dynamicDescription()->str(), "load failed ,DLResult: DL_SUBMODULE_FAILURE");
}

// The same call is made twice with the same arguments; only the axis's diagnosis changes in
// between. While it is unset the caller's codes 5 and 6 and the text count, afterwards the axis's
// own codes and description replace them. The result's name is appended in both cases.
TEST(ProviderHelperAnswers, ObjectDiagnosisReplacesCodesAndText) {
  // Just the diagnosis is used, so the axis can do without a state machine and a kernel.
  TestAxis axis("A", nullptr);
  Captured quiet;
  ProviderHelper::sendDlErrorResponse(&axis, quiet.callback(), dl::DL_INVALID_VALUE, 5, 6, "given %s", "text");
  EXPECT_EQ(quiet.diagnosis()->mainDiagnosisCode(), 5u);
  EXPECT_EQ(quiet.diagnosis()->dynamicDescription()->str(), "given text ,DLResult: DL_INVALID_VALUE");
  axis.getDiagnosis()->setDiagCode(0x090F0051, 0x0C570777, __FILE__, __func__, __LINE__);
  axis.getDiagnosis()->setDescription("axis says no");
  Captured loud;
  ProviderHelper::sendDlErrorResponse(&axis, loud.callback(), dl::DL_INVALID_VALUE, 5, 6, "given %s", "text");
  EXPECT_EQ(loud.diagnosis()->mainDiagnosisCode(), 0x090F0051u);
  EXPECT_EQ(loud.diagnosis()->detailedDiagnosisCode(), 0x0C570777u);
  EXPECT_EQ(loud.diagnosis()->dynamicDescription()->str(), "axis says no ,DLResult: DL_INVALID_VALUE");
}

// Lists the references as pairs of type and target, in buffer order, so the comparisons in the
// tests also fix that order. On an invalid buffer the list is empty and out stays untouched;
// otherwise out points into value, which must be kept.
std::vector<std::pair<std::string, std::string>> references(const dl::Variant& value, const dl::Metadata** out) {
  std::vector<std::pair<std::string, std::string>> refs;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Metadata>(nullptr)) return refs;
  *out = flatbuffers::GetRoot<dl::Metadata>(value.getData());
  if ((*out)->references() != nullptr) {
    for (const auto* r : *(*out)->references()) refs.emplace_back(r->type()->str(), r->targetAddress()->str());
  }
  return refs;
}

// Needs no kernel: the save node of motion/cfg doesn't depend on any axis or kinematics existing.
TEST(ProviderHelperMetadata, ReferencesWithoutAnObjectManager) {
  pn::MetaDataInfo info;
  info.description = "d";
  // Flag 4 allows create and nothing for browse. As both type names are empty, no type reference
  // appears and the save reference is the single entry.
  info.flags = 4;
  Captured a;
  ProviderHelper::createMetaData3("motion/cfg/x", "", "", info, a.callback(), "", false, "");
  const dl::Metadata* meta = nullptr;
  EXPECT_TRUE(references(a.value, &meta).size() == 1) << "only hasSave of motion/cfg";
  ASSERT_NE(meta, nullptr);
  EXPECT_FALSE(meta->operations()->browse());
  EXPECT_TRUE(meta->operations()->create());
  // With flags 3 and one type name, the read and the write reference lead to the same address.
  info.flags = 3;
  Captured b;
  ProviderHelper::createMetaData("types/x", info, b.callback(), "mm", true);
  const auto refs = references(b.value, &meta);
  EXPECT_EQ(refs, (std::vector<std::pair<std::string, std::string>>{{"readType", "types/x"}, {"writeType", "types/x"}}));
  EXPECT_EQ(meta->unit()->str(), "mm");
  EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Node);
}

// A node that names its value by the plain data-layer type gets the address
// of that type: a reference is an address a client can read.
TEST(ProviderHelperMetadata, PlainTypeNamesBecomeDataLayerTypeAddresses) {
  pn::MetaDataInfo info;
  info.flags = 3;
  const std::pair<const char*, const char*> cases[] = {{"bool8", "types/datalayer/bool8"},
                                                       {"double", "types/datalayer/double"},
                                                       {"types/motion/x", "types/motion/x"}};
  // A name that already begins with types/ is kept, the others get the data layer's prefix: bool8
  // becomes types/datalayer/bool8.
  for (const auto& [type, address] : cases) {
    Captured c;
    ProviderHelper::createMetaData(type, info, c.callback(), "", false);
    const dl::Metadata* meta = nullptr;
    EXPECT_EQ(references(c.value, &meta),
              (std::vector<std::pair<std::string, std::string>>{{"readType", address}, {"writeType", address}}))
        << type;
  }
}

// Gives these tests their own suite on the common fixture, which supplies the kernel they create
// axes in.
class ProviderHelperKernelTest : public NodesTest {};

// A save node is named for an address inside a configuration, provided that the object exists as
// the kind the address states.
TEST_F(ProviderHelperKernelTest, SaveNodesAndHasSaveReferences) {
  ASSERT_EQ(kernel->motionSys.createAxis("a1"), 0x100000u);
  // Only a1 exists and it is an axis, so a2 and the kinematics a1 give an empty text. cfgx shows
  // that cfg must be a whole piece, and save and load themselves have no save node.
  const std::pair<const char*, const char*> cases[] = {
      {"motion/axs/a1/cfg/lim/vel-pos", "motion/axs/a1/cfg/save"},
      {"motion/axs/a1/cfg", "motion/axs/a1/cfg/save"},
      {"motion/axs/a2/cfg/lim/vel-pos", ""},
      {"motion/axs/a1/cfgx", ""},
      {"motion/axs/a1/cfg/save", ""},
      {"motion/cfg/load", ""},
      {"motion/cfg/units", "motion/cfg/save"},
      {"motion/state/x", ""},
      {"motion/kin/a1/cfg/x", ""},
  };
  for (const auto& [address, save] : cases) EXPECT_EQ(pn::determineSaveNodeFromAddress(address), save) << address;

  pn::MetaDataInfo info;
  info.flags = 1;
  // The address stays the same and only the node class changes: class 3 gets the save reference,
  // ahead of the read type, and classes 6 and 1 don't. Flags of 1 explain why no write type shows
  // up.
  for (const std::int8_t nodeClass : {std::int8_t{3}, std::int8_t{6}, std::int8_t{1}}) {
    info.nodeClass = nodeClass;
    Captured c;
    ProviderHelper::createMetaData3("motion/axs/a1/cfg/lim", "types/t", info, c.callback(), "", true);
    const dl::Metadata* meta = nullptr;
    const auto refs = references(c.value, &meta);
    if (nodeClass == 3) {
      EXPECT_EQ(refs, (std::vector<std::pair<std::string, std::string>>{{"hasSave", "motion/axs/a1/cfg/save"},
                                                                        {"readType", "types/t"}}));
    } else {
      EXPECT_EQ(refs, (std::vector<std::pair<std::string, std::string>>{{"readType", "types/t"}})) << int(nodeClass);
    }
  }
}

// Follows an address to the object it names and fetches that object's diagnosis; an address
// without an object falls back to the system.
TEST_F(ProviderHelperKernelTest, LastDiagnosisOfTheAddressedObject) {
  ASSERT_EQ(kernel->motionSys.createAxis("a1"), 0x100000u);
  dia::IDia* axisDia = kernel->motionSys.getDiagObj("a1");
  ASSERT_NE(axisDia, nullptr);
  axisDia->setDiagCode(0x090F0051, 0x0C570111, __FILE__, __func__, __LINE__);
  axisDia->setDescription("axis trouble");
  // The start values differ from every expected result, so each output is seen to be written.
  std::uint32_t main = 1;
  std::uint32_t detail = 2;
  std::string text = "keep";
  EXPECT_TRUE(ProviderHelper::getLastMotionDiag(&kernel->motionSys, "motion/axs/a1/state", main, detail, text));
  EXPECT_EQ(main, 0x090F0051u);
  EXPECT_EQ(detail, 0x0C570111u);
  EXPECT_EQ(text, "axis trouble");
  EXPECT_TRUE(ProviderHelper::getLastMotionDiag(&kernel->motionSys, "motion/state/x", main, detail, text))
      << "no object name: the system's diagnosis";
  // Set again because the successful system lookup above may have changed it. Both failures, an
  // unknown axis and a null system, must then leave the 1 in place.
  main = 1;
  EXPECT_FALSE(ProviderHelper::getLastMotionDiag(&kernel->motionSys, "motion/axs/nobody/state", main, detail, text));
  EXPECT_FALSE(ProviderHelper::getLastMotionDiag(nullptr, "motion/axs/a1/state", main, detail, text));
  EXPECT_EQ(main, 1u) << "outputs unchanged on failure";
}

// Registers the helpers in a real factory and uses them through the table found there, as code
// that doesn't call the helper class directly would do.
TEST_F(ProviderHelperKernelTest, HelperTableInTheKernelsObjectFactory) {
  IObjFactory* factory = kernel->system.getObjFactory();
  EXPECT_EQ(motion::provider::ObjRegister::registerAllObj(factory), 0x00150000u);
  EXPECT_EQ(motion::provider::ObjRegister::registerAllObj(factory), 0x00150000u) << "already registered is fine";
  const IAmCreatable* object = nullptr;
  // A set top bit marks a failure, so the test masks that bit instead of expecting one particular
  // success code. The object remains the factory's and mustn't be deleted here.
  ASSERT_EQ(factory->getConstObj(pn::PROVIDER_HELPER_T_ID, ObjFactoryType::HELPER, object) & 0x80000000u, 0u);
  const auto* table = dynamic_cast<const pn::ProviderHelperT*>(object);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->getID(), "motion::core::provider_new::ProviderHelperT");
  EXPECT_TRUE(table->checkObjectName("Axis_1"));
  EXPECT_EQ(table->getTypeString("motion/axs/*/cfg"), "types/motion/axs/cfg");
  Captured c;
  // The arguments for the format must get through the table's function unchanged, so the answer's
  // text is compared in full.
  table->sendDlErrorResponse1Impl(c.callback(), dl::DL_FAILED, 1, 2, "via %s", "table");
  EXPECT_EQ(c.diagnosis()->dynamicDescription()->str(), "via table ,DLResult: DL_FAILED");
  // Unlike getConstObj, createNew hands over a new object, which the caller has to delete; the
  // unique_ptr does so.
  std::unique_ptr<IAmCreatable> copy(object->createNew());
  EXPECT_NE(dynamic_cast<pn::ProviderHelperT*>(copy.get()), nullptr);
  const IAmCreatable* converters = nullptr;
  EXPECT_EQ(factory->getConstObj(pn::PARAMETER_HELPER_T_ID, ObjFactoryType::HELPER, converters) & 0x80000000u, 0u)
      << "the command-parameter converters come with the command nodes";
}

// A factory that refuses one kind of object with its own code.
class RefusingFactory : public IObjFactory {
 public:
  // Leaves the unique_ptr as it is, so a refused object stays with the caller. The code differs
  // from those of the other methods, so a test can tell that the result came from registration.
  MotionResult registerObj(std::unique_ptr<IAmCreatable>&, ObjFactoryType) override { return 0xF0150009; }
  MotionResult createObj(const char*, ObjFactoryType, IAmCreatable*&) const override { return 0xF0150001; }
  MotionResult clear() override { return 0x150000; }
  MotionResult getConstObj(const char*, ObjFactoryType, const IAmCreatable*&) const override { return 0xF0150001; }
  std::vector<std::string> browseObj(ObjFactoryType) const override { return {}; }
  MotionResult unregisterObj(const char*, ObjFactoryType) override { return 0xF0150001; }
};

// The factory's code is passed through unaltered. A null factory is caught before any call and has
// a code of its own.
TEST(ObjRegister, ARefusingFactoryGivesItsCode) {
  RefusingFactory factory;
  EXPECT_EQ(motion::provider::ObjRegister::registerAllObj(&factory), 0xF0150009u);
  EXPECT_EQ(motion::provider::ObjRegister::registerAllObj(nullptr), 0xF0150002u);
}

// The converters first, then the provider helpers; each refusal is its
// own code, so the result is the code of the last refused object.
class OrderFactory : public RefusingFactory {
 public:
  // Notes the id before refusing. The first object gets a code ending in 9 and any later one a
  // code ending in A, so the result reveals whose refusal was returned.
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& object, ObjFactoryType) override {
    ids.emplace_back(object->getID());
    return ids.size() == 1 ? 0xF0150009 : 0xF015000A;
  }
  // Filled in the order of the calls, which makes the registration order itself testable.
  std::vector<std::string> ids;
};

// Two ids in the list also prove that the first refusal doesn't stop the registration: the
// provider helpers are still offered after the converters were turned down.
TEST(ObjRegister, TheConvertersComeFirstAndTheLastRefusalIsTheResult) {
  OrderFactory factory;
  EXPECT_EQ(motion::provider::ObjRegister::registerAllObj(&factory), 0xF015000Au);
  EXPECT_EQ(factory.ids, (std::vector<std::string>{"motion::core::provider_new::ParameterHelperT",
                                                   "motion::core::provider_new::ProviderHelperT"}));
}

}  // namespace
}  // namespace nodes_test
