// The safe-area option's own rules: reading the data-layer value, stacking
// of names, and the job object's job lists and data checks.

#include <gtest/gtest.h>

#include <cstring>
#include <flatbuffers/flatbuffers.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "motion/core/diag_collector.h"
#include "motion/core/job/job_list.h"
#include "motion/robotics/safe_area_exec/cmd_opt_safe_area_exec.h"
#include "option_test_objects.h"

namespace {

using motion::core::cmd::CmdOptPermType;
using motion::robotics::CmdOptSafeAreaExec;
using motion::robotics::SafeAreaExecList;
using motion::robotics::job::JobObjSafeAreaExec;

// A table with the permanence text in field 0 and the name in field 1; a
// null text leaves its field out.
std::vector<std::uint8_t> table(const char* perm, const char* name) {
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<flatbuffers::String> p;
  flatbuffers::Offset<flatbuffers::String> n;
  // Both strings are built before the table is opened, because FlatBuffers does not allow a string
  // to be created while a table is under construction.
  if (perm != nullptr) p = b.CreateString(perm);
  if (name != nullptr) n = b.CreateString(name);
  const auto start = b.StartTable();
  // AddOffset takes the byte position of the field's entry in the vtable, not the field number.
  // Two 16-bit sizes come first, so field n has its entry at 4 + 2 * n: 4 for field 0, 6 for field
  // 1.
  if (perm != nullptr) b.AddOffset(4, p);
  if (name != nullptr) b.AddOffset(6, n);
  b.Finish(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
  // The bytes are copied out, since the builder's buffer is gone once the function returns.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// What one onMarshall call left behind, copied so that it can be checked after the container and
// the collector are gone. The names stay empty when no SafeAreaExecList came back.
struct Marshalled {
  std::uint32_t result;
  CmdOptPermType perm = CmdOptPermType::Once;
  std::vector<std::string> names;
  std::vector<motion::core::IDiagCollector::DiagInfo> diags;
};
Marshalled marshall(const comm::datalayer::Variant* v) {
  motion::core::DiagCollector diag;
  motion::core::IContainer* data = nullptr;
  Marshalled m;
  m.result = CmdOptSafeAreaExec::onMarshall(v, data, m.perm, diag);
  if (const auto* list = motion::core::containerCast<SafeAreaExecList>(data)) m.names = list->get().safeAreas;
  // The container is released here whatever the result was; deleting null does nothing. The names
  // have to be copied before this line.
  delete data;
  m.diags = diag.getAllDiag();
  return m;
}

TEST(RoboticsSafeAreaOption, MarshallingReadsThePermanenceAndTheName) {
  // An absent text and an empty one differ: without field 0 the result is PermOn, with "" it is
  // Once. The text is matched with its case, so "permon" is not PermOn but ends as PermOff. A
  // missing name still succeeds and gives an empty list.
  const struct {
    const char* perm;
    const char* name;
    CmdOptPermType want;
    std::vector<std::string> names;
  } cases[] = {
      {"PermOn", "Z1", CmdOptPermType::PermOn, {"Z1"}},
      {"Once", "Z1", CmdOptPermType::Once, {"Z1"}},
      {"", "Z1", CmdOptPermType::Once, {"Z1"}},
      {"PermOff", "Z1", CmdOptPermType::PermOff, {"Z1"}},
      {"permon", "Z1", CmdOptPermType::PermOff, {"Z1"}},
      {nullptr, "Z1", CmdOptPermType::PermOn, {"Z1"}},
      {"PermOn", nullptr, CmdOptPermType::PermOn, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perm != nullptr ? c.perm : "(absent)");
    const std::vector<std::uint8_t> buf = table(c.perm, c.name);
    comm::datalayer::Variant v;
    ASSERT_EQ(v.setFlatbuffers(buf.data(), buf.size()), DL_OK);
    const Marshalled m = marshall(&v);
    EXPECT_EQ(m.result, 0x00110000u);
    EXPECT_EQ(m.perm, c.want);
    EXPECT_EQ(m.names, c.names);
    EXPECT_TRUE(m.diags.empty());
  }
  // A vtable that is too short for any field: no permanence, no name.
  for (const std::uint16_t vtSize : {std::uint16_t{0}, std::uint16_t{2}}) {
    SCOPED_TRACE(vtSize);
    std::vector<std::uint8_t> buf = table(nullptr, nullptr);
    // The first four bytes hold the offset of the root table. The table starts with a signed
    // distance back to its vtable, so the vtable lies at root - back, and its first two bytes are
    // its own size.
    std::uint32_t root = 0;
    std::memcpy(&root, buf.data(), 4);
    std::int32_t back = 0;
    std::memcpy(&back, buf.data() + root, 4);
    // Widening to 64 bits keeps the subtraction signed; a 32-bit unsigned minus a signed value
    // would be computed unsigned. Sizes 0 and 2 are less than the vtable's own four-byte header,
    // so a reader has to compare the size before it looks up field 0 at position 4.
    std::memcpy(buf.data() + (static_cast<std::int64_t>(root) - back), &vtSize, 2);
    comm::datalayer::Variant v;
    ASSERT_EQ(v.setFlatbuffers(buf.data(), buf.size()), DL_OK);
    const Marshalled m = marshall(&v);
    EXPECT_EQ(m.result, 0x00110000u);
    EXPECT_EQ(m.perm, CmdOptPermType::PermOn);
    EXPECT_TRUE(m.names.empty());
  }
}

TEST(RoboticsSafeAreaOption, MarshallingRefusesMissingWrongAndBrokenValues) {
  // No value at all has a result code of its own, different from the one for a value of the wrong
  // type or with a broken structure.
  EXPECT_EQ(marshall(nullptr).result, 0xF0110011u);
  comm::datalayer::Variant number;
  number.setValue(std::int32_t{5});
  const Marshalled wrong = marshall(&number);
  EXPECT_EQ(wrong.result, 0xF011000Fu);
  ASSERT_EQ(wrong.diags.size(), 1u);
  EXPECT_EQ(wrong.diags[0].mainCode, 0x090F2037u);
  EXPECT_EQ(wrong.diags[0].detailedCode, 0x0C570101u);
  EXPECT_NE(wrong.diags[0].text.find("!= FLATBUFFERS"), std::string::npos) << wrong.diags[0].text;

  std::vector<std::uint8_t> good = table("PermOn", "Zone");
  std::vector<std::vector<std::uint8_t>> broken;
  broken.push_back({good.begin(), good.begin() + 8});                       // too short
  broken.push_back(good);
  // The offset is stored with its low byte first, so 0xFF here makes it at least 255, far past the
  // end of this small buffer. Only the copy is changed; the next case still needs the good bytes.
  broken.back()[0] = 0xFF;                                                  // root outside
  // FlatBuffers fills its buffer from the back, so "PermOn", built first, lies last: six letters,
  // a closing zero and one padding byte. Dropping two bytes takes the closing zero away while the
  // table itself stays whole.
  broken.push_back({good.begin(), good.end() - 2});                         // string end cut off
  for (std::size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    comm::datalayer::Variant v;
    // The variant accepts the broken bytes, so it is the marshalling that has to find the damage.
    ASSERT_EQ(v.setFlatbuffers(broken[i].data(), broken[i].size()), DL_OK);
    const Marshalled m = marshall(&v);
    EXPECT_EQ(m.result, 0xF011000Fu);
    ASSERT_EQ(m.diags.size(), 1u);
    EXPECT_EQ(m.diags[0].text, "Invalid FlatBuffer structure");
  }
}

TEST(RoboticsSafeAreaOption, StackingAppendsOnceAndRemovesOnPermOff) {
  // Names already in the list are not added again, even when the duplicate is within the added
  // names: {"A", "A"} on an empty list gives {"A"}. Removal compares with case and ignores names
  // it does not find, so taking "a" and "C" from {"A"} changes nothing.
  const struct {
    CmdOptPermType perm;
    std::vector<std::string> start, add, want;
  } cases[] = {
      {CmdOptPermType::PermOn, {"A"}, {"B"}, {"A", "B"}},
      {CmdOptPermType::PermOn, {"A", "B"}, {"A"}, {"A", "B"}},
      {CmdOptPermType::Once, {}, {"A", "A"}, {"A"}},
      {CmdOptPermType::PermOff, {"A", "B"}, {"A"}, {"B"}},
      {CmdOptPermType::PermOff, {"A"}, {"a", "C"}, {"A"}},
      {CmdOptPermType::PermOff, {"A"}, {"A"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list = c.start;
    // The list is both input and output: it starts as the names in force and ends as the resulting
    // ones.
    CmdOptSafeAreaExec::getResultingSafeAreas(c.perm, c.add, list);
    EXPECT_EQ(list, c.want);
  }
}

// A job list that only notes the names. The functions are dropped, so no job body runs here, and
// both overloads record alike because the test does not care which one the job object uses.
class Jobs : public motion::core::job::JobList {
 public:
  motion::core::MotionResult addJob(std::function<motion::core::job::JobResult()>, const char* name,
                                    unsigned int) override {
    names.emplace_back(name);
    return 0;
  }
  motion::core::MotionResult addJob(std::function<motion::core::job::JobResult(const motion::core::job::JobListContext&)>,
                                    const char* name, unsigned int) override {
    names.emplace_back(name);
    return 0;
  }
  std::vector<std::string> names;
};

TEST(RoboticsSafeAreaOption, TheJobServesThePreparationAndTheExecutionList) {
  JobObjSafeAreaExec job;
  EXPECT_EQ(job.addJobsToJoblist(nullptr, motion::core::job::JOBLIST_EXECUTION), 0xF0000008u);
  // Type 0 gets the execution job and type 2 the preparation job. The refused types fall into two
  // groups with different codes: 1 and 10 give 0xF0000007, 3 and 9 give 0xF000000F.
  const struct {
    std::uint32_t type;
    std::uint32_t result;
    const char* job;
  } cases[] = {
      {0, 0, "JobObjSafeAreaExec::executeJobSafeArea()"},
      {2, 0, "JobObjSafeAreaExec::prepareJobSafeArea()"},
      {1, 0xF0000007u, nullptr},
      {10, 0xF0000007u, nullptr},
      {3, 0xF000000Fu, nullptr},
      {9, 0xF000000Fu, nullptr},
  };
  for (const auto& c : cases) {
    Jobs list;
    EXPECT_EQ(job.addJobsToJoblist(&list, static_cast<motion::core::job::JobListTypes>(c.type)), c.result) << c.type;
    if (c.job != nullptr) {
      EXPECT_EQ(list.names, std::vector<std::string>{c.job});
    } else {
      // A refused type must leave the list untouched, not just return an error.
      EXPECT_TRUE(list.names.empty());
    }
  }
}

TEST(RoboticsSafeAreaOption, TheJobTakesOnlyTheListAsItsData) {
  JobObjSafeAreaExec job;
  // A container whose value is a double instead of the list. setJobData refuses it with the same
  // code as null, while checkParameter has a code of its own.
  motion::core::NamedType<double, motion::robotics::SafeAreaExecList___t> other;
  EXPECT_EQ(job.setJobData(nullptr), 0xF0000016u);
  EXPECT_EQ(job.setJobData(&other), 0xF0000016u);
  EXPECT_EQ(job.checkParameter(&other, nullptr), 0xF0000004u);
  SafeAreaExecList list;
  list.getRef().safeAreas = {"Z1", "W2"};
  EXPECT_EQ(job.checkParameter(&list, nullptr), 0u);
  EXPECT_EQ(job.setJobData(&list), 0u);
  EXPECT_EQ(job.getJobString(), "safeZonesExec(Z1,W2)");
  EXPECT_EQ(job.getJobData()->getID(), SafeAreaExecList::getMyID());

  CmdOptSafeAreaExec option;
  option_test::Targets t;
  ASSERT_NE(t.factory, nullptr);
  // Wrong data is refused for its type, with a different code from the next call, where the data
  // is right but no job can be made. After both failures the option has no jobs to hand out.
  EXPECT_EQ(option.setParameter(&other, *t.factory, t.kin, t.kin.dia), 0xF011000Eu);
  EXPECT_EQ(option.setParameter(&list, *t.factory, t.kin, t.kin.dia), 0xF0110004u) << "job type not registered, no job";
  EXPECT_TRUE(option.createJobs(nullptr).empty());
}

}  // namespace
