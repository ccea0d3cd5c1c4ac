#pragma once
// Rows of requests to configuration nodes on one booted machine: the
// answer's result, the refusal's codes and text, the fields a read answers
// or leaves out of its buffer, a browse's names.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace machine_test {

template <std::uint32_t DefaultMain>
class ConfigNodeRows : public MachineSteps {
 protected:
  using DlResult = comm::datalayer::DlResult;

  enum Op { CREATE, WRITE, READ, REMOVE, BROWSE };
  struct Row {
    Op op;
    std::string address;
    std::string value;   // written, or the read's request data
    DlResult result;
    std::uint32_t detail;  // of a refusal
    std::string text;      // of a refusal, its start
    std::string expect;    // fields a read answers (a JSON object's subset); a browse's names
    std::uint32_t main = DefaultMain;  // of a refusal
    // Fields a read leaves out of its buffer, by name and schema index
    // (the JSON form shows a scalar's default either way).
    std::vector<std::pair<std::string, int>> absent = {};
  };

  // Whether the root table of a read's answer holds the field.
  bool answerHolds(const Row& row, int index) {
    Variant request;
    std::string error;
    if (!row.value.empty() &&
        !machine::parseValue(machine.client(), machine.converter(), row.address, "readType", row.value, request, error)) {
      ADD_FAILURE() << error;
      return true;
    }
    if (static_cast<int32_t>(machine.client().readSync(row.address, &request, "")) < 0) return true;
    const Variant& value = request;
    if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS) return true;
    const auto* bytes = static_cast<const std::uint8_t*>(value.getData());
    if (value.getSize() < 8 || flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes) + 4 > value.getSize()) return true;
    flatbuffers::Verifier verifier(bytes, value.getSize());
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(bytes);
    if (!table->VerifyTableStart(verifier)) return true;
    return table->CheckField(static_cast<flatbuffers::voffset_t>(4 + 2 * index));
  }

  void run(const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    if (row.op == BROWSE) {
      EXPECT_EQ(Json(machine.browse(row.address)), Json::parse(row.expect));
      return;
    }
    Answer a;
    switch (row.op) {
      case CREATE: a = machine.create(row.address, row.value); break;
      case WRITE: a = machine.write(row.address, row.value); break;
      case READ: a = machine.read(row.address, row.value); break;
      case REMOVE: a = remove(row.address); break;
      case BROWSE: break;
    }
    ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (static_cast<int32_t>(a.result) < 0) {
      const size_t brace = a.text.find('{');
      ASSERT_NE(brace, std::string::npos) << a.text;
      const Json d = Json::parse(a.text.substr(brace), nullptr, false);
      EXPECT_EQ(d.value("mainDiagnosisCode", 0u), row.main) << a.text;
      EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      EXPECT_EQ(d.value("dynamicDescription", std::string()).rfind(row.text, 0), 0u) << a.text;
    } else if (!row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    }
    for (const auto& [field, index] : row.absent) EXPECT_FALSE(answerHolds(row, index)) << field << " in " << a.value.dump();
  }
};

}  // namespace machine_test
