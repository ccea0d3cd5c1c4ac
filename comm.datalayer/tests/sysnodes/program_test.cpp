// Program and task nodes, driven through their handlers with a program
// whose tasks the test moves on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "metadata_generated.h"
#include "program.h"
#include "program_task_all_generated.h"

using namespace comm::datalayer;

namespace {

class ResultTask : public Task {
 public:
  ResultTask(const std::string& id, const Variant* parameters, bool withResult) : Task(id, parameters) {
    if (withResult) m_resultNodeName = "result";
  }
  Variant getResult() override {
    Variant v;
    v.setValue(std::string("result of ") + m_id);
    return v;
  }
};

class TestProgram : public Program {
 public:
  explicit TestProgram(const std::string& parameterType = "") : Program(nullptr, "prog", parameterType) {}
  // No worker reports to the tasks of this program: those it still holds
  // unfinished are finished here, so that the program deletes them.
  ~TestProgram() override {
    std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
    for (auto& [id, task] : m_tasks) {
      const ProgramTaskState state = task->getTaskState();
      if (state != ProgramTaskState_done && state != ProgramTaskState_failed)
        task->setState(ProgramTaskState_done, 100, "");
    }
  }
  using Program::m_parameterType;
  using Program::onCreate;
  using Program::onRemove;
  DlResult onCreate(const std::string& id, const Variant* parameters, Task** task) override {
    if (parameters != nullptr && parameters->getType() == VariantType::INT32 && parameters->getInt32() < 0) {
      return DL_INVALID_VALUE;
    }
    received = parameters != nullptr ? *parameters : Variant();
    auto* made = new ResultTask(id, parameters, withResult);
    tasks[id] = made;
    *task = made;
    return DL_OK;
  }
  Variant received;
  bool withResult = false;
  std::map<std::string, Task*> tasks;
};

struct Answer {
  DlResult result = DL_FAILED;
  Variant value;
  bool hasValue = false;
};

template <typename Call>
Answer ask(Call call) {
  Answer a;
  call([&](DlResult r, const Variant* v) {
    a.result = r;
    a.hasValue = v != nullptr;
    if (v != nullptr) a.value = *v;
  });
  return a;
}

std::string created(TestProgram& program, const Variant* data = nullptr) {
  const Answer a = ask([&](auto cb) { program.onCreate("prog", data, cb); });
  EXPECT_EQ(a.result, DL_OK_NO_CONTENT);
  const char* text = a.value.getString();
  if (text == nullptr || std::string(text).rfind("prog/", 0) != 0) return "";
  return std::string(text).substr(5);
}

const ProgramTask* taskTable(const Answer& a) {
  EXPECT_TRUE(
      static_cast<int32_t>(a.value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyProgramTaskBuffer(v); })) >= 0);
  return GetProgramTask(a.value.getData());
}

// The program goes while a worker may still report to an unfinished task:
// only finished tasks are deleted with it.
TEST(ProgramTest, DestructionKeepsUnfinishedTasksAlive) {
  class CountedTask : public Task {
   public:
    CountedTask(const std::string& id, int* deleted) : Task(id, nullptr), m_deleted(deleted) {}
    ~CountedTask() override { ++*m_deleted; }
    int* m_deleted;
  };
  class CountingProgram : public Program {
   public:
    explicit CountingProgram(int* deleted) : Program(nullptr, "prog", ""), m_deleted(deleted) {}
    using Program::onCreate;
    DlResult onCreate(const std::string& id, const Variant*, Task** task) override {
      made.push_back(new CountedTask(id, m_deleted));
      *task = made.back();
      return DL_OK;
    }
    std::vector<Task*> made;
    int* m_deleted;
  };
  int deleted = 0;
  std::vector<Task*> made;
  {
    CountingProgram program(&deleted);
    for (int i = 0; i < 4; ++i) program.onCreate("prog", nullptr, [](DlResult, const Variant*) {});
    ASSERT_EQ(program.made.size(), 4U);
    made = program.made;
    made[0]->setState(ProgramTaskState_done, 100, "");
    made[1]->setError(1, 2, "failed");
    made[2]->setState(ProgramTaskState_running, 50, "");
  }
  EXPECT_EQ(deleted, 2);
  // The running and the pending task are still whole.
  EXPECT_EQ(made[2]->getTaskState(), ProgramTaskState_running);
  EXPECT_EQ(made[3]->getTaskState(), ProgramTaskState_pending);
  delete made[2];
  delete made[3];
  EXPECT_EQ(deleted, 4);
}

TEST(ProgramTest, CreateGivesDistinctIdsListedInOrder) {
  TestProgram program;
  Answer list = ask([&](auto cb) { program.onBrowse("prog", cb); });
  EXPECT_EQ(list.result, DL_OK);
  EXPECT_EQ(list.value.getType(), VariantType::ARRAY_STRING);
  EXPECT_EQ(list.value.getCount(), 0u);
  Answer all = ask([&](auto cb) { program.onRead("prog", nullptr, cb); });
  ASSERT_EQ(all.result, DL_OK);
  ASSERT_NE(GetProgramTaskAll(all.value.getData())->Tasks(), nullptr);
  EXPECT_EQ(GetProgramTaskAll(all.value.getData())->Tasks()->size(), 0u);

  const std::string a = created(program);
  const std::string b = created(program);
  EXPECT_EQ(program.received.getType(), VariantType::STRING);
  EXPECT_STREQ(program.received.getString(), "");
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << id;
  }
  EXPECT_NE(a, b);
  list = ask([&](auto cb) { program.onBrowse("prog", cb); });
  std::vector<std::string> ids{list.value.getStringTable()[0], list.value.getStringTable()[1]};
  std::vector<std::string> sorted{a, b};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ids, sorted);
  all = ask([&](auto cb) { program.onRead("prog", nullptr, cb); });
  const auto* tasks = GetProgramTaskAll(all.value.getData())->Tasks();
  ASSERT_EQ(tasks->size(), 2u);
  EXPECT_EQ(tasks->Get(0)->id()->str(), sorted[0]);

  // A fresh task: id and empty progressInfo, pending at 0.
  const Answer one = ask([&](auto cb) { program.onRead("prog/" + a, nullptr, cb); });
  ASSERT_EQ(one.result, DL_OK);
  const ProgramTask* t = taskTable(one);
  EXPECT_EQ(t->id()->str(), a);
  ASSERT_NE(t->progressInfo(), nullptr);
  EXPECT_EQ(t->progressInfo()->str(), "");
  EXPECT_EQ(t->state(), ProgramTaskState_pending);
  EXPECT_EQ(t->progress(), 0u);
}

// A concrete program that reports success but hands over no task: storing
// and asking the missing task for its result node would crash the provider
// thread, so the create fails and nothing is kept.
TEST(ProgramTest, SuccessWithoutATaskIsAFailedCreate) {
  struct NoTaskProgram : Program {
    NoTaskProgram() : Program(nullptr, "prog", "") {}
    DlResult onCreate(const std::string&, const Variant*, Task**) override { return DL_OK; }
    using Program::onCreate;
  } program;
  Variant data;
  data.setValue(int32_t{7});
  const Answer made = ask([&](auto cb) { program.onCreate("prog", &data, cb); });
  EXPECT_EQ(made.result, DL_FAILED);
  ASSERT_TRUE(made.hasValue);
  EXPECT_EQ(made.value.getInt32(), 7);
  const Answer list = ask([&](auto cb) { program.onBrowse("prog", cb); });
  ASSERT_EQ(list.result, DL_OK);
  EXPECT_EQ(list.value.getCount(), 0u);
}

TEST(ProgramTest, RefusalsTable) {
  TestProgram program;
  const std::string id = created(program);
  Variant negative;
  negative.setValue(int32_t{-1});
  struct Case {
    const char* what;
    std::function<Answer()> run;
    DlResult expected;
  };
  const std::vector<Case> cases{
      {"create below P", [&] { return ask([&](auto cb) { program.onCreate("prog/" + id, nullptr, cb); }); },
       DL_UNSUPPORTED},
      {"create refused by the program",
       [&] { return ask([&](auto cb) { program.onCreate("prog", &negative, cb); }); }, DL_INVALID_VALUE},
      {"remove of P", [&] { return ask([&](auto cb) { program.onRemove("prog", cb); }); }, DL_UNSUPPORTED},
      {"remove of parameters",
       [&] { return ask([&](auto cb) { program.onRemove("prog/" + id + "/parameters", cb); }); }, DL_UNSUPPORTED},
      {"remove of an unknown id", [&] { return ask([&](auto cb) { program.onRemove("prog/zzzzzzzz", cb); }); },
       DL_INVALID_ADDRESS},
      {"remove of a pending task", [&] { return ask([&](auto cb) { program.onRemove("prog/" + id, cb); }); },
       DL_INVALID_OPERATION_MODE},
      {"remove with a trailing slash",
       [&] { return ask([&](auto cb) { program.onRemove("prog/" + id + "/", cb); }); }, DL_INVALID_ADDRESS},
      {"remove with a doubled slash",
       [&] { return ask([&](auto cb) { program.onRemove("prog//" + id, cb); }); }, DL_INVALID_ADDRESS},
      {"browse below P", [&] { return ask([&](auto cb) { program.onBrowse("prog/" + id, cb); }); },
       DL_UNSUPPORTED},
      {"read of an unknown id", [&] { return ask([&](auto cb) { program.onRead("prog/zzzzzzzz", nullptr, cb); }); },
       DL_INVALID_ADDRESS},
      {"read of another sub-node",
       [&] { return ask([&](auto cb) { program.onRead("prog/" + id + "/other", nullptr, cb); }); },
       DL_INVALID_ADDRESS},
      {"read three below",
       [&] { return ask([&](auto cb) { program.onRead("prog/" + id + "/parameters/x", nullptr, cb); }); },
       DL_INVALID_ADDRESS},
      {"read of P/", [&] { return ask([&](auto cb) { program.onRead("prog/", nullptr, cb); }); },
       DL_INVALID_ADDRESS},
      {"read of a longer name", [&] { return ask([&](auto cb) { program.onRead("program", nullptr, cb); }); },
       DL_INVALID_ADDRESS},
      {"metadata of an unknown id", [&] { return ask([&](auto cb) { program.onMetadata("prog/zzzzzzzz", cb); }); },
       DL_INVALID_ADDRESS},
      {"write", [&] { return ask([&](auto cb) { program.onWrite("prog", &negative, cb); }); }, DL_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    const Answer a = c.run();
    EXPECT_EQ(a.result, c.expected) << c.what;
  }
  // A refused create answers with the request's data and stores nothing.
  const Answer refused = ask([&](auto cb) { program.onCreate("prog", &negative, cb); });
  EXPECT_TRUE(refused.hasValue);
  EXPECT_EQ(refused.value.getInt32(), -1);
  EXPECT_EQ(program.tasks.size(), 1u);
}

TEST(ProgramTest, StatesErrorsRemoveAndResultNode) {
  TestProgram program;
  program.withResult = true;
  Variant parameters;
  parameters.setValue(int32_t{42});
  const std::string id = created(program, &parameters);
  Task* task = program.tasks[id];

  Answer a = ask([&](auto cb) { program.onRead("prog/" + id + "/parameters", nullptr, cb); });
  EXPECT_EQ(a.value.getInt32(), 42);
  a = ask([&](auto cb) { program.onRead("prog/" + id + "/result", nullptr, cb); });
  EXPECT_STREQ(a.value.getString(), ("result of " + id).c_str());

  task->setState(ProgramTaskState_running, 40, "compiling");
  a = ask([&](auto cb) { program.onRead("prog/" + id, nullptr, cb); });
  EXPECT_EQ(taskTable(a)->state(), ProgramTaskState_running);
  EXPECT_EQ(taskTable(a)->progress(), 40u);
  EXPECT_EQ(taskTable(a)->progressInfo()->str(), "compiling");
  EXPECT_EQ(ask([&](auto cb) { program.onRemove("prog/" + id, cb); }).result, DL_INVALID_OPERATION_MODE);

  struct ErrorCase {
    uint32_t main, detail;
    std::string text, expected;
  };
  for (const ErrorCase& c : {ErrorCase{0x80010001u, 7, "bad", "bad"}, ErrorCase{1, 0, "", ""},
                             ErrorCase{2, 3, std::string("cut\0off", 7), "cut"}}) {
    task->setError(c.main, c.detail, c.text);
    a = ask([&](auto cb) { program.onRead("prog/" + id, nullptr, cb); });
    const ProgramTask* t = taskTable(a);
    EXPECT_EQ(t->state(), ProgramTaskState_failed);
    EXPECT_EQ(t->progress(), 100u);
    EXPECT_EQ(t->progressInfo(), nullptr);
    ASSERT_NE(t->result(), nullptr);
    EXPECT_EQ(t->result()->mainDiagnosisCode(), c.main);
    EXPECT_EQ(t->result()->detailedDiagnosisCode(), c.detail);
    EXPECT_EQ(t->result()->dynamicDescription()->str(), c.expected);
    EXPECT_EQ(t->result()->entity()->str(), "datalayer");
  }
  EXPECT_EQ(ask([&](auto cb) { program.onRemove("prog/" + id, cb); }).result, DL_OK);
  EXPECT_EQ(ask([&](auto cb) { program.onRead("prog/" + id + "/result", nullptr, cb); }).result, DL_INVALID_ADDRESS);

  const std::string done = created(program);
  program.tasks[done]->setState(ProgramTaskState_done, 100, "");
  const std::string running = created(program);
  program.tasks[running]->setState(ProgramTaskState_running, 0, "");
  EXPECT_EQ(program.garbageCollection(), DL_OK);
  a = ask([&](auto cb) { program.onBrowse("prog", cb); });
  ASSERT_EQ(a.value.getCount(), 1u);
  EXPECT_EQ(a.value.getStringTable()[0], running);
}

TEST(ProgramTest, MetadataOfTheNodes) {
  TestProgram program("/some/where/parameters.bfbs");
  EXPECT_EQ(program.m_parameterType, "types/program/prog");
  Variant parameters;
  parameters.setValue(int32_t{1});
  EXPECT_EQ(ask([&](auto cb) { program.onCreate("prog", nullptr, cb); }).result, DL_TYPE_MISMATCH);
  const std::string id = created(program, &parameters);
  struct Case {
    std::string address;
    NodeClass nodeClass;
    std::string description;
    std::string readType;
  };
  for (const Case& c : {Case{"prog", NodeClass_Program, "", "types/datalayer/program-task-all"},
                        Case{"prog/" + id, NodeClass_Resource,
                             "Information about task properties (node name, task state, task progress).",
                             "types/datalayer/program-task"},
                        Case{"prog/" + id + "/parameters", NodeClass_Variable, "Properties of the task.",
                             "types/program/prog"}}) {
    const Answer a = ask([&](auto cb) { program.onMetadata(c.address, cb); });
    ASSERT_EQ(a.result, DL_OK) << c.address;
    const Metadata* m = GetMetadata(a.value.getData());
    EXPECT_EQ(m->nodeClass(), c.nodeClass) << c.address;
    EXPECT_EQ(m->description()->str(), c.description) << c.address;
    ASSERT_NE(m->references(), nullptr);
    bool found = false;
    for (const auto* r : *m->references()) {
      found = found || (r->type()->str() == "readType" && r->targetAddress()->str() == c.readType);
    }
    EXPECT_TRUE(found) << c.address;
  }
  TestProgram plain;
  const std::string other = created(plain);
  const Answer a = ask([&](auto cb) { plain.onMetadata("prog/" + other + "/parameters", cb); });
  EXPECT_EQ(GetMetadata(a.value.getData())->description()->str(), "Properties of the task (empty).");
}

TEST(ProgramTest, WorkerMovesTheTaskWhileTheProviderThreadReads) {
  TestProgram program;
  const std::string id = created(program);
  Task* task = program.tasks[id];
  std::thread worker([task] {
    for (uint32_t p = 0; p < 2000; ++p) task->setState(ProgramTaskState_running, p % 100, "step");
    task->setState(ProgramTaskState_done, 100, "");
  });
  // Ids drawn from another thread at the same time share the generator.
  std::thread ids([] {
    for (int i = 0; i < 500; ++i) EXPECT_EQ(Program::getUuid().size(), 8u);
  });
  while (task->getTaskState() != ProgramTaskState_done) {
    const Answer a = ask([&](auto cb) { program.onRead("prog/" + id, nullptr, cb); });
    ASSERT_EQ(a.result, DL_OK);
    ASSERT_EQ(taskTable(a)->id()->str(), id);
    ask([&](auto cb) { program.onRead("prog", nullptr, cb); });
  }
  worker.join();
  ids.join();
  EXPECT_EQ(ask([&](auto cb) { program.onRemove("prog/" + id, cb); }).result, DL_OK);
}

}  // namespace
