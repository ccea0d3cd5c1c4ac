// The probe configuration of an axis of the booted simulated machine,
// through a TCP client: texts at their bound written through every node
// that carries them, read back through the others, saved and brought back
// by a load; a text beyond it refused by every node as a full resource.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace machine_test {
namespace {

// Drives the probe nodes of axis X1 on a booted machine in two tests that share one fixture. Both
// boot, wait for the boot and switch to the configuration state before they touch a node. The
// first sends recognisable texts through four write routes and checks after each that the reading
// nodes agree, then does the same around a save and a load. The second walks a table of reads and
// writes. Rows in both work on the state left by earlier rows, so their order matters.
inline constexpr const char* PROBES = "motion/axs/X1/cfg/functions/probe";
inline constexpr const char* PROBE1 = "motion/axs/X1/cfg/functions/probe/probe1";

// Filled by position in both tests, so the member order is part of the contract: source,
// sourceInfo, selectInfo.
struct Texts {
  std::string source, sourceInfo, selectInfo;
};

// The bound on each text a client writes: 4096 bytes.
constexpr std::size_t TEXT_BOUND = 4096;

// Texts at the bound, `extra` bytes beyond; `tag` tells the writes apart.
Texts longTexts(char tag, std::size_t extra = 0) {
  // The tag counts towards the length: 1 + 4095 filler bytes give 4096, and extra = 1 gives 4097.
  // Each member has its own filler letter, so two texts stored in each other's place fail the
  // comparison.
  return {std::string(1, tag) + std::string(TEXT_BOUND - 1 + extra, 's'),
          std::string(1, tag) + std::string(TEXT_BOUND - 1 + extra, 'i'),
          std::string(1, tag) + std::string(TEXT_BOUND - 1 + extra, 'x')};
}

class DriveCmdMachineTest : public MachineSteps {
 protected:
  void toConfiguration() {
    // The payload is JSON, hence the quotes inside the string.
    const Answer mode = machine.create("motion/cmd/opstate", "\"Configuration\"");
    ASSERT_TRUE(mode.ok()) << mode.text;
    // An accepted command does not yet prove the state, so the state node itself is polled, up to
    // kEventCapMs. A failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, kEventCapMs))
        << machine.text("motion/state/opstate");
  }
  static Json signalOf(const Texts& t) {
    // Group members are spelled in camel case, while the single nodes use hyphens: sourceInfo
    // here, source-info in the address.
    return Json{{"source", t.source}, {"sourceInfo", t.sourceInfo}, {"selectInfo", t.selectInfo}};
  }
  static void putTexts(Json& signal, const Texts& t) {
    // Only these three members are replaced; whatever else was read into the signal goes back
    // unchanged.
    signal["source"] = t.source;
    signal["sourceInfo"] = t.sourceInfo;
    signal["selectInfo"] = t.selectInfo;
  }
  // The three texts as every reading node shows them.
  void expectTexts(const Texts& t, const std::string& what) {
    const std::string base = PROBE1;
    const Answer group = machine.read(base + "/signal");
    ASSERT_TRUE(group.ok()) << what << ": " << group.text;
    // A missing member reads as the empty string, so for an expected empty text absent and empty
    // count alike.
    EXPECT_EQ(group.value.value("source", ""), t.source) << what;
    EXPECT_EQ(group.value.value("sourceInfo", ""), t.sourceInfo) << what;
    EXPECT_EQ(group.value.value("selectInfo", ""), t.selectInfo) << what;
    const Answer whole = machine.read(PROBE1);
    ASSERT_TRUE(whole.ok()) << what << ": " << whole.text;
    // Compares the complete signal object, so its other members must also agree between the nodes,
    // not just the texts.
    EXPECT_EQ(whole.value["signal"], group.value) << what;
    const Answer all = machine.read(PROBES);
    ASSERT_TRUE(all.ok()) << what << ": " << all.text;
    EXPECT_EQ(all.value["probe1"]["signal"], group.value) << what;
    const std::pair<const char*, const std::string*> simple[] = {
        {"/signal/source", &t.source}, {"/signal/source-info", &t.sourceInfo}, {"/signal/select-info", &t.selectInfo}};
    for (const auto& [node, text] : simple) {
      const Answer a = machine.read(base + node);
      ASSERT_TRUE(a.ok()) << what << " " << node << ": " << a.text;
      // A single node answers with an object that holds its text under "value".
      EXPECT_EQ(a.value.value("value", ""), *text) << what << " " << node;
    }
  }
};

TEST_F(DriveCmdMachineTest, ProbeTextsAtTheirBoundThroughEveryNodeAndThroughSaveAndLoad) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(toConfiguration());
  const std::string base = PROBE1;
  struct Row {
    const char* what;
    char tag;
    std::function<void(const Texts&)> write;
  };
  // Captured by reference through expectOk, so flipping it turns the same four writes from
  // accepted to refused without a second table.
  bool refuse = false;  // the rows' writes expect a refusal
  auto expectOk = [&](const Answer& a, const std::string& what) {
    if (refuse) {
      // Demands this exact result; a refusal for another reason fails too.
      EXPECT_EQ(a.result, comm::datalayer::DL_RESOURCE_UNAVAILABLE) << what << ": " << a.text;
    } else {
      EXPECT_TRUE(a.ok()) << what << ": " << a.text;
    }
  };
  const Row rows[] = {
      {"single texts", 'a',
       [&](const Texts& t) {
         expectOk(machine.write(base + "/signal/source", Json(t.source).dump()), "source");
         expectOk(machine.write(base + "/signal/source-info", Json(t.sourceInfo).dump()), "source-info");
         expectOk(machine.write(base + "/signal/select-info", Json(t.selectInfo).dump()), "select-info");
       }},
      {"signal group", 'b', [&](const Texts& t) { expectOk(machine.write(base + "/signal", signalOf(t).dump()), "signal"); }},
      {"whole probe", 'c',
       [&](const Texts& t) {
         // Reads first, so the write carries the probe's remaining members as they stand. The
         // ASSERT below returns from the lambda only; the loops catch it.
         Answer probe = machine.read(PROBE1);
         ASSERT_TRUE(probe.ok()) << probe.text;
         putTexts(probe.value["signal"], t);
         expectOk(machine.write(PROBE1, probe.value.dump()), "probe1");
       }},
      {"both probes", 'd',
       [&](const Texts& t) {
         Answer all = machine.read(PROBES);
         ASSERT_TRUE(all.ok()) << all.text;
         // Only probe1 changes; the rest of the answer, probe2 included, is written back as read.
         putTexts(all.value["probe1"]["signal"], t);
         expectOk(machine.write(PROBES, all.value.dump()), "probes");
       }},
  };
  // Each row has its own tag, so a write that is accepted but stores nothing leaves the previous
  // row's texts and fails: after 'a', the second row expects 'b'.
  for (const Row& row : rows) {
    const Texts t = longTexts(row.tag);
    ASSERT_NO_FATAL_FAILURE(row.write(t)) << row.what;
    ASSERT_NO_FATAL_FAILURE(expectTexts(t, row.what));
  }
  // One byte beyond the bound: each node refuses as a full resource, the last texts stay.
  refuse = true;
  // The 'd' texts came from the last accepted row, so they must survive each refused 'z' write of
  // 4097 bytes.
  for (const Row& row : rows) {
    ASSERT_NO_FATAL_FAILURE(row.write(longTexts('z', 1))) << row.what;
    ASSERT_NO_FATAL_FAILURE(expectTexts(longTexts('d'), std::string(row.what) + " beyond the bound"));
  }
  // Needed before rows[1] is used again below, where the write must succeed.
  refuse = false;

  // Saved with the last texts; the file holds them whole.
  const Texts saved = longTexts('d');
  const Answer save = machine.create("motion/admin/cfg/save", R"({"configurationPath": "", "id": "probe", "phase": "save"})");
  ASSERT_TRUE(save.ok()) << save.text << machine.output();
  std::ifstream file(machine.active() + "/motion/Axis/X1/Probe/probe1.json");
  ASSERT_TRUE(file.good());
  std::stringstream content;
  content << file.rdbuf();
  // The texts are plain letters that JSON does not escape, so a raw search finds them. The failure
  // message is cut to 400 characters.
  for (const std::string* text : {&saved.source, &saved.sourceInfo, &saved.selectInfo}) {
    EXPECT_NE(content.str().find(*text), std::string::npos) << content.str().substr(0, 400);
  }

  // Changed after the save, then loaded: the saved texts come back.
  ASSERT_NO_FATAL_FAILURE(rows[1].write(Texts{"X2", "probe2", ""}));
  // Proves the stored texts really differ before the load; otherwise a load that did nothing would
  // pass. It also shows that 2 characters replace 4096 with no remainder.
  ASSERT_NO_FATAL_FAILURE(expectTexts(Texts{"X2", "probe2", ""}, "short texts"));
  const Answer load = machine.create("motion/admin/cfg/load", R"({"configurationPath": "", "id": "probe", "phase": "load"})");
  ASSERT_TRUE(load.ok()) << load.text << machine.output();
  ASSERT_NO_FATAL_FAILURE(expectTexts(saved, "after the load"));
}

// What a client meets on the probe nodes: the resolution's answers, the
// texts of the string nodes, the group and parameter nodes, and the names
// of the probes.
TEST_F(DriveCmdMachineTest, ProbeNodesAnswerAClientAsTheirTablesSay) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(toConfiguration());
  const std::string base = PROBE1;
  EXPECT_EQ(machine.browse(PROBES), (std::vector<std::string>{"probe1", "probe2"}));
  struct Row {
    const char* what;
    std::string address;
    const char* write;  // null: a read
    DlResult result;
    const char* text;   // part of the answer's diagnosis, or the value read
  };
  // Run from top to bottom: the reads of a new probe's values come before the writes that change
  // them, and read-backs follow their write. For example, "encoder_1" is accepted, yet the next
  // read shows UNDEFINE rather than ENCODER_1.
  const Row rows[] = {
      {"probe of no name", "motion/axs/X1/cfg/functions/probe/probe3", nullptr, comm::datalayer::DL_INVALID_ADDRESS,
       "Could not find probe probe3"},
      {"group of no probe", "motion/axs/X1/cfg/functions/probe/probe3/edge", nullptr,
       comm::datalayer::DL_INVALID_ADDRESS, "Could not find probe probe3"},
      {"axis of no name", "motion/axs/NoAxis/cfg/functions/probe/probe1", nullptr,
       comm::datalayer::DL_INVALID_ADDRESS, "object not found at address motion/axs/NoAxis/cfg/functions/probe/probe1"},
      {"select of a new probe", base + "/signal/select", nullptr, comm::datalayer::DL_OK, "ENCODER_1"},
      {"shot type of a new probe", base + "/signal/shot-type", nullptr, comm::datalayer::DL_OK, "SINGLE_SHOT"},
      {"diff type of a new probe", base + "/edge/diff-type", nullptr, comm::datalayer::DL_OK, "DIFF_DISABLED"},
      {"interpolation of a new probe", base + "/interp-type", nullptr, comm::datalayer::DL_OK, "LINEAR"},
      {"select in lower case", base + "/signal/select", "\"encoder_1\"", comm::datalayer::DL_OK, nullptr},
      {"stored as code 0", base + "/signal/select", nullptr, comm::datalayer::DL_OK, "UNDEFINE"},
      {"select not in the description", base + "/signal/select", "\"FINE_TIME\"", comm::datalayer::DL_OK, nullptr},
      {"fine time read back", base + "/signal/select", nullptr, comm::datalayer::DL_OK, "FINE_TIME"},
      {"edge group", base + "/edge", R"({"posEdge": true, "diffType": "DIFF_STANDARD_MODE"})", comm::datalayer::DL_OK,
       nullptr},
      {"edge flag read back", base + "/edge/pos-edge", nullptr, comm::datalayer::DL_OK, "true"},
      {"diff type read back", base + "/edge/diff-type", nullptr, comm::datalayer::DL_OK, "DIFF_STANDARD_MODE"},
      {"dead time", base + "/dead-time/pos", "12.5", comm::datalayer::DL_OK, nullptr},
      {"dead time read back", base + "/dead-time", nullptr, comm::datalayer::DL_OK, "12.5"},
  };
  for (const Row& row : rows) {
    const Answer a = row.write != nullptr ? machine.write(row.address, row.write) : machine.read(row.address);
    EXPECT_EQ(static_cast<uint32_t>(a.result), static_cast<uint32_t>(row.result)) << row.what << ": " << a.text;
    // Write rows give no text and end here, with only their result checked.
    if (row.text == nullptr) continue;
    // A successful read is searched in its dumped JSON, so "12.5" is found inside the dead-time
    // group as well; a failed one is searched in its diagnosis.
    const std::string shown = a.ok() ? a.value.dump() : a.text;
    EXPECT_NE(shown.find(row.text), std::string::npos) << row.what << ": " << shown;
  }
}

}  // namespace
}  // namespace machine_test
