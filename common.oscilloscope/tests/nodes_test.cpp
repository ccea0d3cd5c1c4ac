// The oscilloscope's nodes through a real data-layer system: the component
// with its engine, the provider manager on the in-process backend and a
// client that reads and writes the nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_node_tree.h"
#include "comm/osci/provider_mgr.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "provider/nodes/cfg/node_save_load.h"
#include "provider/nodes/scopes/node_scopes.h"
#include "provider/nodes/scopes/node_scopes_storage.h"
#include "support/node_tree_support.h"
#include "support/osci_test_support.h"
#include "testing/build_path.h"

namespace {

using namespace comm::osci;
using namespace osci_test;
namespace dl = comm::datalayer;

// Holds one answer after the call that gave it has ended. The result starts at 0, the code of
// DL_OK, so a handler that gives no answer at all shows up here as DL_OK with a default Variant.
struct Answer {
  dl::DlResult result{0};
  Variant value;
};

// Runs a handler with a callback that writes into a local Answer through a reference. The callback
// therefore has to be called before `call` returns, since a later call would write into an object
// that is gone. If a handler answers twice, the last result wins, while a null value in the second
// answer leaves the first value in place.
Answer capture(const std::function<void(const ResponseCallback&)>& call) {
  Answer answer;
  call([&](dl::DlResult r, const Variant* v) {
    answer.result = r;
    // The value is copied because the pointer is only lent for the length of the callback;
    // handlers in these tests answer with the address of a local Variant. A null pointer is a
    // regular answer that has a result and no value.
    if (v != nullptr) answer.value = *v;
  });
  return answer;
}

// Gives a pointer into the Variant's own bytes, so the Variant has to stay alive and unchanged
// while the pointer is used; the tests keep the answer in a named variable for that. The type
// check tells only that the value is some table, not that it is a diagnosis, so it suits answers
// that are expected to be errors.
const dl::Diagnosis* diagnosisOf(const Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  return flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
}

// Every composed address is the plain concatenation of its segments: no
// doubled or trailing "/", and the first wildcard is the instance name.
TEST(NodeTreeTest, ComposedAddressTexts) {
  const OsciNodeTree& t = NodeTree;
  // The wildcard form of one instance's address is the common start of the longer rows. A row such
  // as i + "/cfg/save" then states only what lies below the instance.
  const std::string i = "oscilloscope/instances/*";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {t.storageAddr, "oscilloscope/storage"},
      {t.influxDBAddr, "oscilloscope/storage/influxDB"},
      {t.localAddr, "oscilloscope/storage/local"},
      {t.adminAddr, "oscilloscope/admin"},
      {t.adminSave, "oscilloscope/admin/cfg/save"},
      {t.adminLoad, "oscilloscope/admin/cfg/load"},
      {t.systemAddr, "oscilloscope/system"},
      {t.systemSave, "oscilloscope/system/cfg/save"},
      {t.systemLoad, "oscilloscope/system/cfg/load"},
      {t.instancesAddr, "oscilloscope/instances"},
      {t.instance, i},
      {t.instCfg, i + "/cfg"},
      {t.instCfgSave, i + "/cfg/save"},
      {t.instCfgLoad, i + "/cfg/load"},
      {t.instChannels, i + "/cfg/channels"},
      {t.instChannel, i + "/cfg/channels/*"},
      {t.instBuffer, i + "/cfg/buffer"},
      {t.instTrigger, i + "/cfg/trigger"},
      {t.instDiagrams, i + "/cfg/diagrams"},
      {t.instSignalType, i + "/cfg/signalType"},
      {t.instDiagram, i + "/cfg/diagrams/*"},
      {t.instViews, i + "/cfg/diagrams/*/views"},
      {t.instView, i + "/cfg/diagrams/*/views/*"},
      {t.instCmd, i + "/cmd"},
      {t.instCmdStart, i + "/cmd/start"},
      {t.instCmdTrigger, i + "/cmd/trigger"},
      {t.instCmdStop, i + "/cmd/stop"},
      {t.instCmdReset, i + "/cmd/reset"},
      {t.instCmdDisable, i + "/cmd/disable"},
      {t.instCmdRecovery, i + "/cmd/recovery"},
      {t.instState, i + "/state"},
      {t.instOpstate, i + "/state/opstate"},
      {t.instStateState, i + "/state/state"},
      {t.instDiagInfo, i + "/state/diag-info"},
      {t.instRecValues, i + "/rec-values"},
      {t.instTriggerTime, i + "/rec-values/trigger-time"},
      {t.instSignals, i + "/rec-values/signals"},
      {t.instSignal, i + "/rec-values/signals/*"},
      {t.instSlice, i + "/rec-values/signals/*/*"},
      {t.instRecordCounter, i + "/recordcounter"},
      {t.instAllSignals, i + "/rec-values/allsignals"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(text, expected);
  std::string named = t.instCfg;
  named.replace(named.find('*'), 1, "scope1");
  EXPECT_EQ(named, "oscilloscope/instances/scope1/cfg");
  // These two keep a leading "/", whereas each row in the list above starts with "oscilloscope".
  // They are therefore compared on their own.
  EXPECT_EQ(t.config, "/config");
  EXPECT_EQ(t.bufferLevel, "/buffer-level");
}

// Pins how an error text is put together: the message, then " ,DLResult: ", then the name of the
// result code. The whole text is cut at 255 characters, and a code without a name is written as
// "unknown".
TEST(ProviderHelperTest, ErrorAnswerTexts) {
  struct Case {
    std::string message;
    uint32_t result;
    std::string expected;
  };
  // The two long messages meet the 255 limit from both sides. 255 characters plus "zz" lose the
  // "zz" and the whole suffix, while 250 characters leave room for exactly five more, which are "
  // ,DLR".
  const std::string long255(255, 'a');
  const std::string long250(250, 'b');
  const Case cases[] = {
      {"instance not found in address", 0x80010001, "instance not found in address ,DLResult: DL_INVALID_ADDRESS"},
      {long255 + "zz", 0x80010001, long255},
      {long250, 0x80010001, long250 + " ,DLR"},
      {"x", 0x80012345, "x ,DLResult: unknown"},
      {"", 0x00000000, " ,DLResult: DL_OK"},
  };
  for (const auto& c : cases) {
    auto answer = capture([&](const ResponseCallback& cb) {
      // The message is passed as the argument of "%s" and not as the format, which is how the
      // handlers have to pass text that comes from a request.
      ProviderHelper::sendDlErrorResponse(cb, dl::DlResult(c.result), 0x100F0003, 0x0C310413, "%s", c.message.c_str());
    });
    EXPECT_EQ(static_cast<uint32_t>(answer.result), c.result);
    const auto* diagnosis = diagnosisOf(answer.value);
    // An ASSERT stops the test here, because the lines after it dereference the pointer. An EXPECT
    // would let a missing table end in a crash instead of a failed test.
    ASSERT_NE(diagnosis, nullptr);
    // Both codes are expected unchanged whatever the result is, even beside DL_OK in the last
    // case. They travel in the table independently of the result code.
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x100F0003u);
    EXPECT_EQ(diagnosis->detailedDiagnosisCode(), 0x0C310413u);
    EXPECT_EQ(diagnosis->dynamicDescription()->str(), c.expected);
  }
}

TEST(ProviderHelperTest, ObjectNamesAndAddresses) {
  // The limit counts bytes: twenty are taken and twenty-one refused. A digit, an underscore or the
  // byte 0x80 may not come first, and a hyphen or a percent sign is refused inside a name. The
  // last entry is built with an explicit length of 4, since a plain literal would end at its NUL
  // and shrink the case to "ab".
  const std::pair<std::string, bool> names[] = {
      {"Scope_1", true},          {"1scope", false}, {"_scope", false}, {"scope-1", false},
      {std::string(20, 'a'), true}, {std::string(21, 'a'), false}, {"\xC3\xA4scope", true},
      {"\x80scope", false},       {"", false},       {"sc%sope", false},
      // Bytes of 0x80 and above pass after the first byte whatever they
      // form; the instance manager refuses what is no UTF-8.
      {"scope\xC3", true},        {"scope\xC0\xAF", true}, {"scope\xED\xA0\x80", true},
      {"scope\xF4\x90\x80\x80", true}, {"sc\xBFope", true}, {"scope\xE2\x82\xAC", true},
      {std::string("ab\0-", 4), true}};
  for (const auto& [name, ok] : names) EXPECT_EQ(ProviderHelper::checkObjectName(name), ok) << name;

  std::string name;
  // The instance name is the one segment after "oscilloscope/instances/" and ends at the next "/".
  // The two refused addresses below have either an empty segment there or nothing after
  // "instances".
  EXPECT_TRUE(ProviderHelper::getScopeNameFromAddress("oscilloscope/instances/scope1/cmd/start", name));
  EXPECT_EQ(name, "scope1");
  name.clear();
  EXPECT_FALSE(ProviderHelper::getScopeNameFromAddress("oscilloscope/instances//cmd/start", name));
  EXPECT_FALSE(ProviderHelper::getScopeNameFromAddress("oscilloscope/instances", name));
  std::string view;
  // A view name is the whole rest of the address and may contain "/", so "v1/x" stays in one
  // piece. The same holds for the signal name below, where "motion/axs/pos" is one name. Channel
  // and diagram names, in contrast, end at the next "/".
  EXPECT_TRUE(ProviderHelper::getViewNameFromAddress("oscilloscope/instances/s/cfg/diagrams/d/views/v1/x", "s", "d", view));
  EXPECT_EQ(view, "v1/x");
  std::string signal;
  EXPECT_TRUE(ProviderHelper::getSignalNameFromAddress("oscilloscope/instances/s/rec-values/signals/motion/axs/pos", "s",
                                                       signal));
  EXPECT_EQ(signal, "motion/axs/pos");
  // A missing prefix leaves the output as it was; a found one gives true
  // also for an empty last segment or wildcard content.
  struct Part {
    // The call gets a string that already holds "kept". Whether a helper wrote to it can then be
    // seen in the string itself, apart from the return value.
    std::function<bool(std::string&)> call;
    bool found;
    std::string out;
  } parts[] = {
      {[](std::string& o) { return ProviderHelper::getScopeNameFromAddress("oscilloscope/instances/", o); }, false, ""},
      // A prefix found further in: the name is the text after it, not the
      // text at the prefix's length from the start ("s" of "instances/").
      {[](std::string& o) { return ProviderHelper::getScopeNameFromAddress("x/oscilloscope/instances/s1/cmd", o); },
       true, "s1"},
      {[](std::string& o) {
         return ProviderHelper::getSignalNameFromAddress("a/oscilloscope/instances/s/rec-values/signals/m/pos", "s", o);
       },
       true, "m/pos"},
      {[](std::string& o) {
         // The scope name is part of the prefix that is searched for. With "scope1" the segment
         // after "channels/" is found and cut before "/x"; with "other" in the next case the
         // prefix does not occur and the output stays as it was.
         return ProviderHelper::getChannelNameFromAddress("oscilloscope/instances/scope1/cfg/channels/ch1/x", "scope1", o);
       },
       true, "ch1"},
      {[](std::string& o) {
         return ProviderHelper::getChannelNameFromAddress("oscilloscope/instances/scope1/cfg/channels/ch1/x", "other", o);
       },
       false, "kept"},
      {[](std::string& o) {
         // The diagram helper takes no scope name. It finds the diagram from the address alone and
         // leaves out the "/views/v" behind it.
         return ProviderHelper::getDiagramNameFromAddress("oscilloscope/instances/s/cfg/diagrams/diagram1/views/v", o);
       },
       true, "diagram1"},
      {[](std::string& o) { return ProviderHelper::getLastSubNodeOfAddress("a/b/c", o); }, true, "c"},
      {[](std::string& o) { return ProviderHelper::getLastSubNodeOfAddress("a/b/", o); }, true, ""},
      {[](std::string& o) { return ProviderHelper::getLastSubNodeOfAddress("abc", o); }, false, "kept"},
      {[](std::string& o) {
         // The fixed part may be given with or without its outer slashes, and this case and the
         // next expect the same "ch1" from both spellings.
         return ProviderHelper::extractWildcardContentFromAddress("oscilloscope/instances/scope1/cfg/channels/ch1/x",
                                                                  "cfg/channels", o);
       },
       true, "ch1"},
      {[](std::string& o) {
         return ProviderHelper::extractWildcardContentFromAddress("oscilloscope/instances/scope1/cfg/channels/ch1/x",
                                                                  "/cfg/channels/", o);
       },
       true, "ch1"},
      {[](std::string& o) {
         // The fixed part is found but nothing follows it. That counts as found, and the output is
         // overwritten with an empty text instead of keeping its old content.
         return ProviderHelper::extractWildcardContentFromAddress("oscilloscope/instances/scope1/cfg/channels/",
                                                                  "cfg/channels", o);
       },
       true, ""},
      {[](std::string& o) { return ProviderHelper::extractWildcardContentFromAddress("", "cfg", o); }, false, "kept"},
  };
  for (const auto& part : parts) {
    // The string is set anew for each case, so that no result of an earlier case can pass for the
    // present one.
    std::string out = "kept";
    EXPECT_EQ(part.call(out), part.found) << part.out;
    // The output is compared when the part was found or when the case expects "kept". The first
    // case expects false with an empty text, so only its return value is checked.
    if (part.found || part.out == "kept") {
      EXPECT_EQ(out, part.out);
    }
  }
  std::string type;
  // A type address is the node address with "types/" put in front and the instance segment taken
  // out: ".../instances/scope1/cfg/buffer" becomes "types/.../instances/cfg/buffer". The second
  // call uses the same string and expects only its own text, so the output is replaced and not
  // appended to.
  NodeBase::createTypeString("oscilloscope/instances/scope1/cfg/buffer", "scope1", type, nullptr);
  EXPECT_EQ(type, "types/oscilloscope/instances/cfg/buffer");
  NodeBase::createTypeString("oscilloscope/instances/scope1", "scope1", type, nullptr);
  EXPECT_EQ(type, "types/oscilloscope/instances");
  // For a registration pattern only the first wildcard, the instance, is dropped. The ones for
  // diagram and view remain in the type address.
  EXPECT_EQ(ProviderHelper::getTypeString("oscilloscope/instances/*/cfg/diagrams/*/views/*"),
            "types/oscilloscope/instances/cfg/diagrams/*/views/*");
  // A missing value is answered through the callback before false is returned, so the caller has
  // to stop without answering again. The answer carries a plain uint32 code and not a diagnosis
  // table.
  auto answer = capture([](const ResponseCallback& cb) {
    EXPECT_FALSE(ProviderHelper::checkVariantType(nullptr, dl::VariantType::FLATBUFFERS, cb));
  });
  EXPECT_EQ(answer.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(answer.value.getUint32(), 0xF0000503u);
}

// A code of 0 is left out of the diagnosis; a name from a request is text,
// never a format.
TEST(ProviderHelperTest, ErrorAnswerFieldsAndNamesWithPercentSigns) {
  // The name reaches the formatter as an argument and has to come out letter by letter. If the
  // finished text were formatted a second time, "%d" would read an argument nobody passed and "%n"
  // would write through one.
  auto answer = capture([](const ResponseCallback& cb) {
    ProviderHelper::sendDlErrorResponse(cb, dl::DL_FAILED, 0, 0, "Delete instance: %s failed", "s%d%n");
  });
  ASSERT_EQ(answer.value.getType(), dl::VariantType::FLATBUFFERS);
  // Generated tables inherit flatbuffers::Table privately, hence the cast to reach CheckField. The
  // accessor cannot tell an absent field from one written as 0, because it gives the default for
  // both, as the check of mainDiagnosisCode below shows.
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(diagnosisOf(answer.value));
  EXPECT_FALSE(table->CheckField(dl::Diagnosis::VT_MAINDIAGNOSISCODE));
  EXPECT_FALSE(table->CheckField(dl::Diagnosis::VT_DETAILEDDIAGNOSISCODE));
  EXPECT_FALSE(table->CheckField(dl::Diagnosis::VT_ENTITY));
  EXPECT_EQ(diagnosisOf(answer.value)->mainDiagnosisCode(), 0u);
  EXPECT_EQ(diagnosisOf(answer.value)->dynamicDescription()->str(), "Delete instance: s%d%n failed ,DLResult: DL_FAILED");
}

TEST(ProviderHelperTest, AddressPartsAndMetadataAnswers) {
  std::string out = "kept";
  EXPECT_FALSE(ProviderHelper::getChannelNameFromAddress("oscilloscope/instances/s1/cfg/channels/ch1/x", "s2", out));
  EXPECT_EQ(out, "kept");
  // Emptying the string first makes sure that the name checked next was written by this call.
  out.clear();
  EXPECT_TRUE(ProviderHelper::getChannelNameFromAddress("oscilloscope/instances/s1/cfg/channels/ch1/x", "s1", out));
  EXPECT_EQ(out, "ch1");
  const std::string channel = "oscilloscope/instances/s1/cfg/channels/ch1/x";
  // Both spellings of the fixed part run through the same checks, and the failure message names
  // the spelling that failed.
  for (const char* fixed : {"cfg/channels", "/cfg/channels/"}) {
    out.clear();
    EXPECT_TRUE(ProviderHelper::extractWildcardContentFromAddress(channel, fixed, out)) << fixed;
    EXPECT_EQ(out, "ch1") << fixed;
  }
  // Starting from "kept" shows that an empty segment really overwrites the output. With an already
  // empty string the check would prove nothing.
  out = "kept";
  EXPECT_TRUE(ProviderHelper::extractWildcardContentFromAddress("oscilloscope/instances/s1/cfg/channels/", "cfg/channels",
                                                                out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ProviderHelper::getLastSubNodeOfAddress("a/b/c", out));
  EXPECT_EQ(out, "c");
  EXPECT_TRUE(ProviderHelper::getLastSubNodeOfAddress("a/b/", out));
  EXPECT_EQ(out, "");
  out = "kept";
  EXPECT_FALSE(ProviderHelper::getLastSubNodeOfAddress("abc", out));
  EXPECT_EQ(out, "kept");
  // This address has no instance wildcard, and the text expected for it is empty rather than an
  // address under "types/".
  EXPECT_EQ(ProviderHelper::getTypeString("oscilloscope/storage"), "");

  struct Case {
    // A bit set whose meaning can be read from the cases: 1 is read, 2 write, 4 create and 8
    // delete. So 9 is 1 + 8 and gives the flags "1001", while 7 is 1 + 2 + 4 and gives "1110".
    uint32_t operations;
    std::string type;
    std::string unit;
    std::string flags;       // read, write, create, delete as 0/1
    std::string references;  // "type=target;" in the vector's order
  };
  // References come in the order create, read, write, as the case 7 shows, and delete adds none,
  // as 9 shows. With an empty type the create of case 4 adds no reference, yet the read and write
  // of case 3 still add theirs with an empty target.
  const Case cases[] = {
      {9, "types/datalayer/string", "", "1001", "readType=types/datalayer/string;"},
      {4, "", "", "0010", ""},
      {3, "", "s", "1100", "readType=;writeType=;"},
      {7, "types/x", "", "1110", "createType=types/x;readType=types/x;writeType=types/x;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operations);
    const MetaDataInfo info{"d", "u", nullptr, dl::NodeClass_Variable, c.operations};
    auto answer = capture([&](const ResponseCallback& cb) { ProviderHelper::createMetaData(c.type, info, cb, c.unit); });
    ASSERT_EQ(answer.result, dl::DL_OK);
    // The metadata table is read in place, so `answer` has to live through the rest of the loop
    // body.
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(answer.value.getData());
    const auto* ops = md->operations();
    EXPECT_EQ(std::string() + (ops->read() ? "1" : "0") + (ops->write() ? "1" : "0") + (ops->create() ? "1" : "0") +
                  (ops->delete_() ? "1" : "0"),
              c.flags);
    // Browsing is allowed in each of the cases although no bit asks for it.
    EXPECT_TRUE(ops->browse());
    std::string references;
    // The vector itself has to be there even when no reference goes in, as with operations 4,
    // because a reader iterates over it without asking first.
    ASSERT_NE(md->references(), nullptr);
    // Joining the entries in the order in which they lie in the vector makes a changed order fail
    // as well as a changed content.
    for (const auto* r : *md->references()) references += r->type()->str() + "=" + r->targetAddress()->str() + ";";
    EXPECT_EQ(references, c.references);
    // Without a unit the field is left out of the table. A reader gets a null pointer then and not
    // an empty text, so it has to test the pointer before use.
    if (c.unit.empty()) {
      EXPECT_EQ(md->unit(), nullptr);
    } else {
      ASSERT_NE(md->unit(), nullptr);
      EXPECT_EQ(md->unit()->str(), c.unit);
    }
  }
  // The second text, the URL, is null here. The answer is then a bare result: no metadata table
  // and no diagnosis, so the Variant keeps the UNKNOWN type it was created with.
  const MetaDataInfo noUrl{"d", nullptr, nullptr, dl::NodeClass_Variable, 1};
  auto refused = capture([&](const ResponseCallback& cb) { ProviderHelper::createMetaData("t", noUrl, cb, ""); });
  EXPECT_EQ(refused.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(refused.value.getType(), dl::VariantType::UNKNOWN);
}

// Extractions fill the caller's record part by part and stop at the first
// part they refuse; every field of a table must be there, a false switch too.
TEST(TableConversionsTest, TimeTableKeepsEveryValueAndNeedsItsField) {
  flatbuffers::FlatBufferBuilder b(1024);
  // FlatBuffers leaves out a scalar that equals its schema default unless defaults are forced. The
  // extractions treat an absent field as an error, so tables that are to be read back are built
  // with this switch on.
  b.ForceDefaults(true);
  // The largest 64-bit value would show a conversion through a signed, narrower or floating type
  // on the way to the table and back.
  b.Finish(NodeScopesTime::generateFlatbufferData(b, {UINT64_MAX}));
  fbtypes::osciTimeFb back;
  ASSERT_EQ(NodeScopesTime::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::Time>(b.GetBufferPointer()), back),
            OSCI_OK);
  EXPECT_EQ(back.value, UINT64_MAX);
  // A writer that leaves defaults out drops the field of the value 0.
  flatbuffers::FlatBufferBuilder lean(1024);
  lean.Finish(NodeScopesTime::generateFlatbufferData(lean, {0}));
  // The record starts at 7, a value found nowhere in the table, so the last check can tell that a
  // refused extraction left it alone.
  fbtypes::osciTimeFb kept{7};
  EXPECT_EQ(NodeScopesTime::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::Time>(lean.GetBufferPointer()), kept),
            0xF0000503u);
  EXPECT_EQ(kept.value, 7u);
}

// A record starts at its defaults; a table read back needs its required
// fields and takes the optional texts of a channel as empty.
TEST(TableConversionsTest, RecordDefaultsAndTheFieldsATableNeeds) {
  // The same record later supplies the buffer and the trigger for the tables built further down,
  // so a changed default shows up here first and not as a puzzling failure there.
  const fbtypes::osciConfigFb fresh;
  EXPECT_EQ(fresh.buffer.recordingTime.value, 100000000u);
  EXPECT_EQ(fresh.buffer.recordingInterval.value, 20000u);
  EXPECT_EQ(fresh.buffer.bufferType, SINGLE_SHOT);
  EXPECT_EQ(fresh.trigger.triggerType, TRIG_NONE);
  EXPECT_EQ(fresh.trigger.triggerLevel, "0");
  EXPECT_EQ(fresh.trigger.preTrigger, 0.0);
  EXPECT_TRUE(fresh.trigger.triggerName.empty() && fresh.channels.empty() && fresh.diagrams.empty() &&
              fresh.signalType.empty() && fresh.name.empty());
  const fbtypes::osciViewChnnFb view;
  EXPECT_EQ(view.color, "#FF0000");
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.connectionType, 0);
  EXPECT_EQ(fbtypes::osciChannelFb().channelType, CHANNEL_RT);
  const ConfigLimitation limits;
  EXPECT_EQ(limits.maxBulkReadSignals, 100u);
  // Together with the limit above these are the values of a limit record that nobody has filled. A
  // test that needs the limits in force asks the configuration for them instead.
  EXPECT_EQ(limits.maxChannels, 8u);

  // A single-shot buffer still carries its type field, and reads back so.
  {
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(true);
    b.Finish(NodeScopesBuffer::generateFlatbufferData(b, fresh.buffer));
    const auto* table = flatbuffers::GetRoot<fbtypes::BufferCfg>(b.GetBufferPointer());
    // The accessor would return the default even for an absent field, so presence is asked from
    // the raw table.
    EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(fbtypes::BufferCfg::VT_BUFFERTYPE));
    fbtypes::osciBufferFb back;
    // The record starts with another type than the one expected, so SINGLE_SHOT afterwards must
    // have come from the table.
    back.bufferType = REPEAT;
    ASSERT_EQ(NodeScopesBuffer::extractFlatbufferData(table, back), 0u);
    EXPECT_EQ(back.bufferType, SINGLE_SHOT);
  }

  struct ChannelCase {
    const char* what;
    // These switches decide which field is put into the table. The name is always added, so each
    // refused case lacks exactly one thing.
    bool source;
    bool type;
    uint32_t result;
  };
  const ChannelCase channels[] = {
      {"only the required fields", true, true, 0u},
      {"without source", false, true, 0xF0000503u},
      {"without channel type", true, false, 0xF0000503u},
  };
  for (const ChannelCase& c : channels) {
    flatbuffers::FlatBufferBuilder b(1024);
    // Strings have to be finished before the table builder starts, because FlatBuffers does not
    // allow one object to be built inside another. The source string is created even when it is
    // not attached afterwards.
    const auto name = b.CreateString("ch");
    const auto source = b.CreateString("node/x");
    fbtypes::ChannelCfgBuilder table(b);
    table.add_name(name);
    if (c.source) table.add_source(source);
    // AddElement without a default argument writes the field whatever its value is, so presence
    // does not depend on the builder's setting for defaults. The value 1 comes back as CHANNEL_NRT
    // below.
    if (c.type) b.AddElement<int8_t>(fbtypes::ChannelCfg::VT_TYPE, 1);
    b.Finish(table.Finish());
    // The alias, data type and unit start with text and the channel type with the opposite value.
    // A field that the extraction merely skipped would keep its start value and fail the checks
    // below.
    fbtypes::osciChannelFb back{"x", "alias", "", "type", CHANNEL_RT, "unit"};
    EXPECT_EQ(NodeScopesChannels::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::ChannelCfg>(b.GetBufferPointer()),
                                                        back),
              c.result)
        << c.what;
    // After a refusal the record may be filled in part, so its content is not looked at.
    if (c.result != 0u) continue;
    EXPECT_EQ(back.alias, "") << c.what;
    EXPECT_EQ(back.dataType, "") << c.what;
    EXPECT_EQ(back.unit, "") << c.what;
    EXPECT_EQ(back.channelType, CHANNEL_NRT) << c.what;
  }

  // A configuration needs its diagrams vector; an empty one will do.
  for (const bool withDiagrams : {false, true}) {
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(true);
    // Names, vectors and the nested tables are all built before OscilloscopeCfgBuilder starts, as
    // FlatBuffers demands. The builder then only stores offsets to them.
    const auto name = b.CreateString("scope1");
    const auto list = b.CreateVector(std::vector<flatbuffers::Offset<fbtypes::ChannelCfg>>{});
    const auto buffer = NodeScopesBuffer::generateFlatbufferData(b, fresh.buffer);
    const auto trigger = NodeScopesTrigger::generateFlatbufferData(b, fresh.trigger);
    // The empty vector is created in both rounds and attached in one. The rounds differ only in
    // whether the field is present: absent gives 0xF0000503, present but empty gives 0.
    const auto diagrams = b.CreateVector(std::vector<flatbuffers::Offset<fbtypes::DiagramCfg>>{});
    const auto kind = b.CreateString("Ordix CORE");
    fbtypes::OscilloscopeCfgBuilder table(b);
    table.add_name(name);
    table.add_channels(list);
    table.add_buffer(buffer);
    table.add_trigger(trigger);
    if (withDiagrams) table.add_diagrams(diagrams);
    table.add_signalType(kind);
    b.Finish(table.Finish());
    fbtypes::osciConfigFb back;
    EXPECT_EQ(NodeScopesConfig::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::OscilloscopeCfg>(b.GetBufferPointer()),
                                                      back),
              withDiagrams ? 0u : 0xF0000503u);
  }
}

TEST(TableConversionsTest, ExtractionsAndRecordedValues) {
  // The third channel is written without its type field.
  flatbuffers::FlatBufferBuilder b(1024);
  b.ForceDefaults(true);
  fbtypes::osciConfigFb config;
  config.name = "scope1";
  config.signalType = "Ordix CORE";
  std::vector<flatbuffers::Offset<fbtypes::ChannelCfg>> channels;
  for (const char* name : {"a", "b", "c"}) {
    // Forced defaults are switched off for "c" alone. CHANNEL_RT equals the schema default, so the
    // type field of "c" disappears while "a" and "b" keep theirs.
    b.ForceDefaults(std::string(name) != "c");
    channels.push_back(NodeScopesChannels::generateFlatbufferData(b, {name, "", "test/x", "double", CHANNEL_RT, ""}));
  }
  // Switched on again before the buffer, the trigger and the outer table are built. Otherwise
  // these could lose default-valued fields too, and the refusal could no longer be traced to the
  // third channel.
  b.ForceDefaults(true);
  const auto channelVector = b.CreateVector(channels);
  const auto buffer = NodeScopesBuffer::generateFlatbufferData(b, config.buffer);
  const auto trigger = NodeScopesTrigger::generateFlatbufferData(b, config.trigger);
  const auto diagrams = b.CreateVector(std::vector<flatbuffers::Offset<fbtypes::DiagramCfg>>{});
  // The strings are created while the arguments are evaluated, so they are finished before the
  // function starts its table.
  b.Finish(fbtypes::CreateOscilloscopeCfg(b, b.CreateString(config.name), channelVector, buffer, trigger, diagrams,
                                          b.CreateString(config.signalType)));
  const auto* table = flatbuffers::GetRoot<fbtypes::OscilloscopeCfg>(b.GetBufferPointer());
  fbtypes::osciConfigFb back;
  // The extraction goes through the parts in order: the name and channels "a" and "b" are taken,
  // "c" is refused, and nothing is rolled back. A caller may use the record only when the result
  // is OSCI_OK.
  EXPECT_EQ(NodeScopesConfig::extractFlatbufferData(table, back), 0xF0000503u);
  ASSERT_EQ(back.channels.size(), 2u);
  EXPECT_EQ(back.channels[1].name, "b");
  EXPECT_EQ(back.name, "scope1");

  // The first view has a true switch and connection type 1, both different from their defaults, so
  // this plain builder keeps them. The second has false and the default connection, which it
  // drops.
  flatbuffers::FlatBufferBuilder d(1024);
  // Written without defaults: the second view lacks its false switch.
  fbtypes::osciDiagramFb diagram{
      "Diagram_0", {{"a", "#FF0000", true, static_cast<ConnectionTypeEnum>(1)}, {"b", "#FF0000", false, CONNECTION_DEFAULT}}};
  d.Finish(NodeScopesDiagram::generateFlatbufferData(d, diagram));
  fbtypes::osciDiagramFb diagramBack;
  EXPECT_EQ(NodeScopesDiagram::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::DiagramCfg>(d.GetBufferPointer()),
                                                     diagramBack),
            0xF0000503u);
  // The view that was read before the refusal stays in the record, just as the channels did above.
  ASSERT_EQ(diagramBack.views.size(), 1u);
  EXPECT_EQ(diagramBack.views[0].source, "a");

  flatbuffers::FlatBufferBuilder i(1024);
  // The switch is false and defaults are not forced, so its field is absent. The four texts are
  // present, which leaves the switch as the only reason for the refusal.
  i.Finish(fbtypes::CreateinfluxDBDirect(i, false, "127.0.0.1", "org", "tok", "bucket"));
  fbtypes::osciInfluxDBFb influx;
  EXPECT_EQ(NodeScopesInfluxDB::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::influxDB>(i.GetBufferPointer()), influx),
            0xF0000503u);
  flatbuffers::FlatBufferBuilder st(1024);
  // The nested influxDB table is complete here because its switch is true. What is missing is the
  // storage table's own false switch for the local part.
  st.Finish(fbtypes::Createstorage(st, fbtypes::CreateinfluxDBDirect(st, true, "h", "o", "t", "b"), false));
  fbtypes::osciStorageFb storage;
  EXPECT_EQ(NodeScopesStorage::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::storage>(st.GetBufferPointer()), storage),
            0xF0000503u);

  // Subnormal recorded values go out as 0; NaN stays NaN.
  auto float32Of = [](float value) {
    // The builder lives only inside the lambda, so the number is returned by value and no pointer
    // into the buffer gets out.
    flatbuffers::FlatBufferBuilder r(1024);
    r.ForceDefaults(true);
    fbtypes::osciRecValFb record;
    record.timestamp.value = 1500;
    // The C++ type of the argument selects the type of the Variant, and that type selects the
    // wrapper in the table. A float ends up in valueFloat32, which is dereferenced below.
    record.recValue.setValue(value);
    r.Finish(NodeScopesRecSlice::generateFlatbufferRecValue(r, record));
    const auto* v = flatbuffers::GetRoot<fbtypes::RecValue>(r.GetBufferPointer());
    EXPECT_EQ(v->time()->ticks(), 1500u);
    return v->valueFloat32()->value();
  };
  // 1e-40 is below the smallest normal float, about 1.18e-38, and so counts as subnormal. The
  // value 2.5 passes unchanged, and NaN needs isnan because it compares unequal even to itself.
  EXPECT_EQ(float32Of(1e-40f), 0.0f);
  EXPECT_EQ(float32Of(2.5f), 2.5f);
  EXPECT_TRUE(std::isnan(float32Of(std::nanf(""))));
}

// The broker's node list: the test serves it until the broker does.
class NodeListNode : public dl::IProviderNode {
 public:
  // Every operation except the read is answered at once with DL_UNSUPPORTED and no value. A
  // request left without an answer would keep its caller waiting.
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant value;
    // The list is read under the lock because a test may replace it while the provider serves a
    // request on another thread. The callback also runs under the lock, so it must not lead back
    // into set(), which would wait for the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    value.setValue(m_nodes);
    cb(dl::DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  // Takes the list by value and moves it in, so the time spent under the lock is only that of the
  // exchange.
  void set(std::vector<std::string> nodes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodes = std::move(nodes);
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_nodes;
};

// Has the signature of the entry in the persistence helper's function table. The handle is not
// used, and a null path counts as a file that is not there.
bool fileExists(PST_HANDLE, const std::string* path) { return path != nullptr && std::filesystem::exists(*path); }

// Runs the component against a data-layer system inside the process. SetUp brings up the system, a
// second provider for the broker's node list, the component up to init() and a client, but it
// leaves out start(). Each test calls start() itself, so it can first remove a schema file or add
// a node.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // The system is built on the temporary directory and started before a provider or client is
    // asked from its factory.
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), options);
    system->start(true);
    listProvider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
    // The provider gets the address of a member of the fixture, so the node has to outlive the
    // provider. TearDown deletes the provider while the members still exist.
    ASSERT_EQ(listProvider->registerNode("datalayer/nodes", &listNode), dl::DL_OK);
    ASSERT_EQ(listProvider->start(), dl::DL_OK);
    std::filesystem::create_directories(dir.path() + "/bundle/bfbs");
    // The schema files are copied into the temporary bundle, so a test can delete one of them
    // without harming the build directory or another test.
    for (const auto& file : std::filesystem::directory_iterator(testing_support::buildPath(SIGSCOPE_BFBS_DIR)))
      std::filesystem::copy_file(file.path(), dir.path() + "/bundle/bfbs/" + file.path().filename().string());
    // The helper was set to zero throughout, so this is its one usable entry. The component gets a
    // pointer to it, which is why it is a member and not a local.
    helper.PST_fileExists = &fileExists;
    // The factory, the helper and the bundle path are handed over before init(), in the same order
    // of calls for each test that uses the fixture.
    cmp.addDataLayer(system->factory());
    cmp.addPersistenceHelper(&helper);
    cmp.setBundlePath((dir.path() + "/bundle").c_str());
    ASSERT_EQ(cmp.init(), 0);
    mgr = AppMgrProbe::providerMgr(*cmp.getAppManager());
    std::vector<std::string> addresses = nodeAddresses();
    // The list is filled before a test can call start(), because the start expects to find the
    // component's nodes there. A test that adds a node of its own has to list it too.
    listNode.set(addresses);
    // Clients connect to the frontend address, and the list provider above to the backend.
    // Requests of the tests therefore go through the broker and do not reach a handler directly.
    client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  }
  // Takes things down from the users to the system: client, component, list provider, and the
  // system last. One test has already called stop() and deinit() when it gets here, so both have
  // to bear a second call.
  void TearDown() override {
    delete client;
    cmp.stop();
    cmp.deinit();
    listProvider->stop();
    delete listProvider;
    system->stop(false);
  }
  // The application manager's start, as the component's start runs it
  // once the scheduler took the callable factory.
  uint32_t start() { return static_cast<uint32_t>(cmp.getAppManager()->start()); }
  Answer read(const std::string& address) {
    Answer a;
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
  // The value is taken by copy because the client gets its address and may put the answer into it:
  // the diagnosis of a refused write is found in the same Variant. The caller's own Variant stays
  // as it was and can be sent again.
  Answer write(const std::string& address, Variant value) {
    Answer a;
    a.result = client->writeSync(address, &value, "");
    a.value = value;
    return a;
  }
  // Works like write(): the request goes out in the Variant and the diagnosis of a refusal comes
  // back in it.
  Answer create(const std::string& address, Variant value) {
    Answer a;
    a.result = client->createSync(address, &value, "");
    a.value = value;
    return a;
  }
  // Builds one table and wraps it into a Variant of the type FLATBUFFERS. The callback returns the
  // bare offset of the root, so tables of different types fit one signature. With `defaults` false
  // the builder drops fields that equal their schema default, which is how the tests produce
  // incomplete tables.
  static Variant table(const std::function<flatbuffers::uoffset_t(flatbuffers::FlatBufferBuilder&)>& build,
                       bool defaults = true) {
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(defaults);
    b.Finish(flatbuffers::Offset<void>(build(b)));
    Variant v;
    // The builder and its buffer end with this function, so the returned Variant must not refer to
    // that memory.
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }

  // Members are destroyed in reverse order of declaration, so the directory goes last, after the
  // system and the component that work in it.
  TempDir dir;
  std::unique_ptr<dl::DatalayerSystem> system;
  NodeListNode listNode;
  // Owned by the fixture and deleted in TearDown. It is created ahead of the first ASSERT in
  // SetUp, so TearDown finds it set even when SetUp stops early.
  dl::IProvider* listProvider = nullptr;
  PersistenceHelperItf helper{};
  OsciCmp cmp;
  // Borrowed from the component's application manager; the fixture does not delete it.
  ProviderMgr* mgr = nullptr;
  // Owned by the fixture. It stays null when SetUp stops before creating it, and deleting null
  // does nothing.
  dl::IClient* client = nullptr;
};

// The readers of the state and diagnosis tables: every field must be
// there, a default-valued one too; nothing is copied from a table that
// lacks one.
// A whole configuration goes into the instance's saved file: its
// conversion refuses a text that is no UTF-8 wherever it stands, in the
// configuration, a channel, the trigger, a diagram or a view.
// A recorded value written with defaults forced: the one wrapper of its
// type, its value present also when it is the default; other types carry
// their time alone.
TEST(TableConversionsTest, RecordedValuesCarryTheWrapperOfTheirType) {
  using RV = fbtypes::RecValue;
  struct Case {
    const char* what;
    // Sets the recorded value through the setter of one C++ type, which also decides the type of
    // the Variant and with it the wrapper expected.
    std::function<void(Variant&)> set;
    flatbuffers::voffset_t field;  // 0: time alone
    std::function<bool(const RV*)> holds;
  };
  // The numbers are chosen so that a wrong width or sign would show: 200 does not fit int8, 65535
  // not int16, 4000000000 not int32, and -1 shifted by 40 bits not 32 bits at all. False, 0, 0.0
  // and the empty string stand for values that a plain builder would leave out or confuse with
  // absence.
  const Case cases[] = {
      {"bool8 false", [](Variant& v) { v.setValue(false); }, RV::VT_VALUEBOOL8,
       [](const RV* r) { return !r->valueBool8()->value(); }},
      {"int8", [](Variant& v) { v.setValue(int8_t{-5}); }, RV::VT_VALUEINT8,
       [](const RV* r) { return r->valueInt8()->value() == -5; }},
      {"uint8", [](Variant& v) { v.setValue(uint8_t{200}); }, RV::VT_VALUEUINT8,
       [](const RV* r) { return r->valueUint8()->value() == 200; }},
      {"int16", [](Variant& v) { v.setValue(int16_t{-300}); }, RV::VT_VALUEINT16,
       [](const RV* r) { return r->valueInt16()->value() == -300; }},
      {"uint16", [](Variant& v) { v.setValue(uint16_t{65535}); }, RV::VT_VALUEUINT16,
       [](const RV* r) { return r->valueUint16()->value() == 65535; }},
      {"int32 0", [](Variant& v) { v.setValue(int32_t{0}); }, RV::VT_VALUEINT32,
       [](const RV* r) { return r->valueInt32()->value() == 0; }},
      {"uint32", [](Variant& v) { v.setValue(uint32_t{4000000000u}); }, RV::VT_VALUEUINT32,
       [](const RV* r) { return r->valueUint32()->value() == 4000000000u; }},
      {"int64", [](Variant& v) { v.setValue(int64_t{-1} << 40); }, RV::VT_VALUEINT64,
       [](const RV* r) { return r->valueInt64()->value() == (int64_t{-1} << 40); }},
      {"uint64", [](Variant& v) { v.setValue(~uint64_t{0}); }, RV::VT_VALUEUINT64,
       [](const RV* r) { return r->valueUint64()->value() == ~uint64_t{0}; }},
      {"float64 0", [](Variant& v) { v.setValue(0.0); }, RV::VT_VALUEFLOAT64,
       [](const RV* r) { return r->valueFloat64()->value() == 0.0; }},
      {"float64 subnormal", [](Variant& v) { v.setValue(1e-310); }, RV::VT_VALUEFLOAT64,
       [](const RV* r) { return r->valueFloat64()->value() == 0.0; }},
      {"empty string", [](Variant& v) { v.setValue(std::string()); }, RV::VT_VALUESTRING,
       [](const RV* r) { return r->valueString()->value() != nullptr && r->valueString()->value()->str().empty(); }},
      {"timestamp", [](Variant& v) { v.setTimestamp(7); }, 0, nullptr},
      {"array of strings", [](Variant& v) { v.setValue(std::vector<std::string>{"a"}); }, 0, nullptr},
  };
  // Lists the twelve value wrappers. Float32 has no case in this table but stays in the list, so
  // its absence is checked for each of the other types.
  const flatbuffers::voffset_t fields[] = {RV::VT_VALUEBOOL8,  RV::VT_VALUEINT8,    RV::VT_VALUEUINT8,
                                           RV::VT_VALUEINT16,  RV::VT_VALUEUINT16,  RV::VT_VALUEINT32,
                                           RV::VT_VALUEUINT32, RV::VT_VALUEINT64,   RV::VT_VALUEUINT64,
                                           RV::VT_VALUEFLOAT32, RV::VT_VALUEFLOAT64, RV::VT_VALUESTRING};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(true);
    fbtypes::osciRecValFb record;
    record.timestamp.value = 1500;
    c.set(record.recValue);
    b.Finish(NodeScopesRecSlice::generateFlatbufferRecValue(b, record));
    const auto* value = flatbuffers::GetRoot<RV>(b.GetBufferPointer());
    ASSERT_NE(value->time(), nullptr);
    EXPECT_EQ(value->time()->ticks(), 1500u);
    const auto* raw = reinterpret_cast<const flatbuffers::Table*>(value);
    // Exactly the field of the case may be present. For the cases with field 0 the comparison is
    // false for each wrapper, so none may be there.
    for (const auto field : fields) EXPECT_EQ(raw->CheckField(field), field == c.field) << field;
    // A std::function made from nullptr is empty and tests as false, which skips the wrapper
    // checks for the two cases that carry their time alone.
    if (c.holds) {
      EXPECT_TRUE(c.holds(value));
      // The wrapper's own field is written, default or not.
      const auto* wrapper = raw->GetPointer<const flatbuffers::Table*>(c.field);
      ASSERT_NE(wrapper, nullptr);
      // 4 is the vtable offset of the first field in a FlatBuffers table, since the vtable starts
      // with two 16-bit sizes. The wrapper has its value there, and the check sees it even when it
      // equals the default.
      EXPECT_TRUE(wrapper->CheckField(4));
    }
  }
}

TEST(TableConversionsTest, AConfigurationWithATextThatIsNoUtf8IsRefused) {
  // Builds a configuration that is accepted as it is, applies one change, writes it to a table and
  // reads it back. A refusal can then only come from that change.
  const auto convert = [](const std::function<void(fbtypes::osciConfigFb&)>& change) {
    fbtypes::osciConfigFb config;
    config.name = "scope1";
    config.signalType = "Ordix CORE";
    // The degree sign is valid UTF-8 in two bytes, so the baseline also proves that text outside
    // ASCII is taken. The literal is split before the "C" because a hex escape runs on over hex
    // digits, and "\xB0C" would be read as one number.
    config.channels.push_back({"a", "Motor Temperatur \xC2\xB0" "C", "test/x", "double", CHANNEL_NRT, "K"});
    config.trigger.triggerName = "a";
    config.trigger.triggerLevel = "1.5";
    config.diagrams.push_back({"Diagram_0", {{"a", "#FF0000", true, CONNECTION_DEFAULT}}});
    // The changes index the first channel, diagram and view, so these have to be in place before
    // the change runs.
    change(config);
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(true);
    b.Finish(NodeScopesConfig::generateFlatbufferData(b, config));
    fbtypes::osciConfigFb back;
    return NodeScopesConfig::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::OscilloscopeCfg>(b.GetBufferPointer()),
                                                   back);
  };
  // The unchanged configuration has to pass, otherwise the refusals below would prove nothing.
  EXPECT_EQ(convert([](fbtypes::osciConfigFb&) {}), OSCI_OK);
  // 0xC3 opens a two-byte sequence, and the text ends before the second byte. The lambdas refer to
  // this string, so it has to outlive both lists of cases.
  const std::string bad = "x\xC3";
  const std::pair<const char*, std::function<void(fbtypes::osciConfigFb&)>> cases[] = {
      {"channel name", [&](fbtypes::osciConfigFb& c) { c.channels[0].name = bad; }},
      {"channel alias", [&](fbtypes::osciConfigFb& c) { c.channels[0].alias = bad; }},
      {"channel source", [&](fbtypes::osciConfigFb& c) { c.channels[0].source = bad; }},
      {"channel data type", [&](fbtypes::osciConfigFb& c) { c.channels[0].dataType = bad; }},
      {"channel unit", [&](fbtypes::osciConfigFb& c) { c.channels[0].unit = bad; }},
      {"trigger name", [&](fbtypes::osciConfigFb& c) { c.trigger.triggerName = bad; }},
      {"trigger level", [&](fbtypes::osciConfigFb& c) { c.trigger.triggerLevel = bad; }},
      {"view source", [&](fbtypes::osciConfigFb& c) { c.diagrams[0].views[0].source = bad; }},
      {"view colour", [&](fbtypes::osciConfigFb& c) { c.diagrams[0].views[0].color = bad; }},
  };
  for (const auto& [what, change] : cases) EXPECT_EQ(convert(change), ERR_OSCI_TEXT_REFUSED) << what;
  // Texts that never reach a saved file as written are taken: the load
  // names the instance by its file, stores the signal type as one of its
  // two values and hands a diagram name to the diagrams' own name check.
  const std::pair<const char*, std::function<void(fbtypes::osciConfigFb&)>> taken[] = {
      {"name", [&](fbtypes::osciConfigFb& c) { c.name = bad; }},
      {"signal type", [&](fbtypes::osciConfigFb& c) { c.signalType = bad; }},
      {"diagram name", [&](fbtypes::osciConfigFb& c) { c.diagrams[0].name = bad; }},
  };
  for (const auto& [what, change] : taken) EXPECT_EQ(convert(change), OSCI_OK) << what;
}

// The texts each node class tells, and the answer of a node without its
// provider manager.
TEST(NodeTextsTest, EachClassTellsItsSchemaDescriptionAndUrl) {
  struct Case {
    // Each node is built with a null provider manager, so a request has to be answered before the
    // node makes any use of that pointer.
    std::unique_ptr<INodeBase> node;
    const char* bfbs;
    const char* description;
    const char* url;
    const char* noManager;  // the text of a request without provider manager
  };
  const char* handleNull = "The oscilloscope provider/instance manager handle is NULL";
  // The texts are compared letter by letter, just as each class gives them. Whoever changes a text
  // in a node has to change it here as well.
  Case cases[] = {
      {std::make_unique<NodeScopesCmdStart>(nullptr), nullptr, "osci start cmds", "url", "invalid pointer"},
      {std::make_unique<NodeScopesCmdTrigger>(nullptr), nullptr, "oscilloscope cmds", "url", handleNull},
      {std::make_unique<NodeScopesCmdStop>(nullptr), nullptr, "oscilloscope cmds", "url", handleNull},
      {std::make_unique<NodeScopesCmdReset>(nullptr), nullptr, "oscilloscope cmds", "url", handleNull},
      {std::make_unique<NodeScopesCmdDisable>(nullptr), nullptr, "oscilloscope cmds", "url",
       "The oscilloscope provider/instance manager hanlde is NULL"},
      {std::make_unique<NodeScopesCmdRecovery>(nullptr), nullptr, "oscilloscope cmds", "url",
       "The oscillosocpe provider/instance manager handle is NULL"},
      {std::make_unique<NodeScopesDiagnosis>(nullptr), "oscilloscope_diagnosis.bfbs", "oscilloscope diagnosis", "url",
       handleNull},
      {std::make_unique<NodeScopesState>(nullptr), "oscilloscope_state.bfbs", "oscilloscope state", "url", handleNull},
      {std::make_unique<NodeScopesOpstate>(nullptr), nullptr, "oscilloscope opstate", "url", handleNull},
      {std::make_unique<NodeScopesRecCounter>(nullptr), nullptr, "recordcounter", "url osci recordcounter",
       "The oscilloscope provider/instances manager handle is NULL!"},
      {std::make_unique<NodeScopesOsciRecValues>(nullptr), "oscilloscope_rec.bfbs",
       "oscilloscope instance record channels", "url", handleNull},
      {std::make_unique<NodeScopesRecSlice>(nullptr), "rec_slice.bfbs", "signal slice", "url",
       "The oscilloscope provider manager handle is NULL"},
      {std::make_unique<NodeScopesRecChannels>(nullptr), "rec_channel.bfbs", "oscilloscope instance record channels",
       "url", handleNull},
      {std::make_unique<NodeScopesAllSignals>(nullptr), "rec_allsignals.bfbs", "oscilloscope instance record allsignals",
       "url", "The osci provider/instance manager handle is NULL"},
      {std::make_unique<NodeScopesStorage>(nullptr), "oscilloscope_storage.bfbs", "oscilloscope storage node", "url",
       "no osci provider/instances manager"},
      {std::make_unique<NodeScopesInfluxDB>(nullptr), "osci_influxDB.bfbs", "influxDB configuration", "url",
       "invalid pointer"},
      {std::make_unique<NodeScopesLocalStorage>(nullptr), nullptr, "local storage", "url osci local storage",
       "invalid pointer"},
  };
  for (Case& c : cases) {
    INodeBase& node = *c.node;
    EXPECT_EQ(node.getBfbsName() == nullptr, c.bfbs == nullptr) << c.description;
    if (c.bfbs != nullptr && node.getBfbsName() != nullptr) {
      EXPECT_STREQ(node.getBfbsName(), c.bfbs);
    }
    ASSERT_NE(node.getDescription(), nullptr) << c.description;
    EXPECT_STREQ(node.getDescription(), c.description);
    ASSERT_NE(node.getDescriptionUrl(), nullptr) << c.description;
    EXPECT_STREQ(node.getDescriptionUrl(), c.url);
    // A command is a create; every other of these nodes is read.
    const std::string address = "oscilloscope/instances/scope1/cmd/start";
    std::string text;
    // Starting from DL_OK makes a node that does not call back fail the check for
    // DL_INVALID_HANDLE below.
    dl::DlResult result = dl::DL_OK;
    // The text is copied inside the callback because the table it stands in belongs to the
    // caller's Variant.
    auto answer = [&](dl::DlResult r, const dl::Variant* v) {
      result = r;
      if (v != nullptr && v->getType() == dl::VariantType::FLATBUFFERS) {
        const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(v->getData());
        if (diagnosis->dynamicDescription() != nullptr) text = diagnosis->dynamicDescription()->str();
      }
    };
    // The description tells which request to send. The command nodes have "cmds" in theirs, and
    // none of the other descriptions contains it.
    if (std::string(c.description).find("cmds") != std::string::npos)
      node.onCreate(address, nullptr, answer);
    else
      node.onRead(address, nullptr, answer);
    EXPECT_EQ(result, dl::DL_INVALID_HANDLE) << c.description;
    EXPECT_EQ(text, std::string(c.noManager) + " ,DLResult: DL_INVALID_HANDLE") << c.description;
  }
}

// The six load and save nodes tell their description and URL, have no
// schema file of their own, and answer a create without their provider
// manager at once.
TEST(NodeTextsTest, LoadAndSaveNodesTellTheirTexts) {
  struct Case {
    std::unique_ptr<INodeBase> node;
    const char* description;
  };
  // Besides the six valid operations there are two enum values outside the named ones, 7 and 5.
  // Such a node still has to give a description, "internal error", and has to answer a create like
  // the others.
  Case cases[] = {
      {std::make_unique<NodeBackupRestore>(nullptr, SaveInstance), "savesingle osci instance"},
      {std::make_unique<NodeBackupRestore>(nullptr, LoadInstance), "load single osci instance"},
      {std::make_unique<NodeBackupRestore>(nullptr, SaveSystem), "save all osci instnances"},
      {std::make_unique<NodeBackupRestore>(nullptr, LoadSystem), "load all osci instnances"},
      {std::make_unique<NodeBackupRestore>(nullptr, static_cast<SaveLoadOperation>(7)), "internal error"},
      {std::make_unique<NodeTransactionLoadSave>(nullptr, Save), "save data of comm.oscilloscope"},
      {std::make_unique<NodeTransactionLoadSave>(nullptr, Load), "load data of comm.oscilloscope"},
      {std::make_unique<NodeTransactionLoadSave>(nullptr, static_cast<PersistanceOperation>(5)), "internal error"},
  };
  for (Case& c : cases) {
    INodeBase& node = *c.node;
    EXPECT_EQ(node.getBfbsName(), nullptr) << c.description;
    ASSERT_NE(node.getDescription(), nullptr) << c.description;
    EXPECT_STREQ(node.getDescription(), c.description);
    ASSERT_NE(node.getDescriptionUrl(), nullptr) << c.description;
    EXPECT_STREQ(node.getDescriptionUrl(), "url");
    std::string text;
    // As before, DL_OK is the wrong value to start from, so a create that is not answered cannot
    // pass.
    dl::DlResult result = dl::DL_OK;
    node.onCreate("oscilloscope/instances/scope1/cfg/save", nullptr, [&](dl::DlResult r, const dl::Variant* v) {
      result = r;
      if (v != nullptr && v->getType() == dl::VariantType::FLATBUFFERS) {
        const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(v->getData());
        if (diagnosis->dynamicDescription() != nullptr) text = diagnosis->dynamicDescription()->str();
      }
    });
    EXPECT_EQ(result, dl::DL_INVALID_HANDLE) << c.description;
    EXPECT_EQ(text, "invalid value ,DLResult: DL_INVALID_HANDLE") << c.description;
  }
}

// A read of the diagnosis node traces its entry first, under the source
// and function the node names, and only while message traces are on.
class EntryTrace : public common::log::trace::ILogRealTime3 {
 public:
  // The variadic entry only acknowledges and records nothing. A trace has to arrive through the
  // va_list entry below to be counted.
  common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
    return common::log::COMMON_RESULT_OK;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* p,
                                                     va_list) override {
    // The cast is unchecked and holds only while the caller passes the extended record, which has
    // the origin, file and function names. The format is kept as given, with no arguments filled
    // in.
    const auto* record = static_cast<const common::log::trace::LogParametersExtended*>(p);
    lines.push_back(std::to_string(code) + " " + record->origin + " " + record->fileName + " " +
                    record->functionName + " " + record->format);
    return common::log::COMMON_RESULT_OK;
  }
  std::vector<std::string> lines;
};

TEST(NodeTextsTest, DiagnosisReadTracesItsEntry) {
  EntryTrace trace;
  // The trace sink and its switches are shared by the whole process, so both old values are saved
  // here and put back before the results are checked.
  common::log::trace::ILogRealTime3* previous = DebugTrace::getTrace();
  DebugTrace::setTrace(&trace);
  auto& states = DebugTrace::getEnableStates();
  const bool was = states.message.load();
  NodeScopesDiagnosis node(nullptr);
  auto ignore = [](dl::DlResult, const dl::Variant*) {};
  // The same read runs first with messages off and then with messages on. One line in total is
  // expected, which leaves none for the first round.
  for (const bool on : {false, true}) {
    states.message = on;
    node.onRead("oscilloscope/instances/scope1/state/diag-info", nullptr, ignore);
  }
  states.message = was;
  // Restored ahead of the ASSERT. A failed ASSERT leaves the function at once, and the shared
  // pointer would go on pointing to a local object that no longer exists.
  DebugTrace::setTrace(previous);
  ASSERT_EQ(trace.lines.size(), 1u);
  EXPECT_EQ(trace.lines[0], std::to_string(0x100A003Fu) +
                                " common.oscilloscope node_scopes_diagnosis onRead osci provider osci diagnosis onRead!");
}

// The state and diagnosis tables are written field by field in a fixed
// order (the buffer grows downwards, so the first field added lies
// furthest from the table's start).
TEST(TableConversionsTest, StateAndDiagnosisFieldsLieInTheirOrder) {
  flatbuffers::FlatBufferBuilder b(1024);
  b.ForceDefaults(true);
  // The values here are set apart from zero, and defaults are forced as well, so each field has a
  // place in the table that can be compared.
  const fbtypes::osciStateFsmFb record{OSCI_STATE_COMPLETE, {1u, 2u, "text"}, 0.5f};
  b.Finish(NodeScopesState::generateFlatbufferData(b, record));
  const auto* state = reinterpret_cast<const flatbuffers::Table*>(
      flatbuffers::GetRoot<fbtypes::OscilloscopeState>(b.GetBufferPointer()));
  // GetOptionalFieldOffset gives the distance of a field from the start of its table, or 0 when it
  // is absent. The order expected is buffer level first, then state, then diagnosis.
  EXPECT_GT(state->GetOptionalFieldOffset(fbtypes::OscilloscopeState::VT_BUFFERLEVEL),
            state->GetOptionalFieldOffset(fbtypes::OscilloscopeState::VT_OPSTATE));
  EXPECT_GT(state->GetOptionalFieldOffset(fbtypes::OscilloscopeState::VT_OPSTATE),
            state->GetOptionalFieldOffset(fbtypes::OscilloscopeState::VT_DIAGNOSIS));
  const auto* diagnosis = reinterpret_cast<const flatbuffers::Table*>(
      flatbuffers::GetRoot<fbtypes::OscilloscopeState>(b.GetBufferPointer())->diagnosis());
  // The nested table has an order of its own: main code, detail code, then the text.
  EXPECT_GT(diagnosis->GetOptionalFieldOffset(fbtypes::OscilloscopeDiagnosis::VT_MAINCODE),
            diagnosis->GetOptionalFieldOffset(fbtypes::OscilloscopeDiagnosis::VT_DETAILCODE));
  EXPECT_GT(diagnosis->GetOptionalFieldOffset(fbtypes::OscilloscopeDiagnosis::VT_DETAILCODE),
            diagnosis->GetOptionalFieldOffset(fbtypes::OscilloscopeDiagnosis::VT_DYNAMICDESC));
}

TEST(TableConversionsTest, StateAndDiagnosisReaders) {
  const fbtypes::osciStateFsmFb written{OSCI_STATE_COMPLETE, {0x100F0001u, 0x0C310300u, "a long text"}, 0.5f};
  struct Case {
    const char* what;
    bool forceDefaults;
    fbtypes::osciStateFsmFb record;
    // One expected result for both readers, the state's and the diagnosis'. They agree because a
    // builder that drops the zeros drops them in the nested diagnosis as well.
    uint32_t stateResult;
  };
  fbtypes::osciStateFsmFb zero;
  const Case cases[] = {
      {"all fields", true, written, 0u},
      {"defaults written", true, zero, 0u},
      // A writer that leaves defaults out drops state, level and both codes.
      {"defaults left out", false, zero, 0xF0000503u},
  };
  for (const Case& c : cases) {
    flatbuffers::FlatBufferBuilder b(1024);
    b.ForceDefaults(c.forceDefaults);
    b.Finish(NodeScopesState::generateFlatbufferData(b, c.record));
    const auto* table = flatbuffers::GetRoot<fbtypes::OscilloscopeState>(b.GetBufferPointer());
    // The record starts with values that appear in none of the tables. After a success even a zero
    // has to replace them, and after a refusal they have to be intact.
    fbtypes::osciStateFsmFb back{OSCI_STATE_UPLOADING, {7u, 8u, "kept"}, 9.0f};
    EXPECT_EQ(static_cast<uint32_t>(NodeScopesState::extractFlatbufferData(table, back)), c.stateResult) << c.what;
    fbtypes::osciDiagnosisFb diagnosis{7u, 8u, "kept"};
    // The nested diagnosis is also given to the reader of its own node class, which has to judge
    // it the same way.
    EXPECT_EQ(static_cast<uint32_t>(NodeScopesDiagnosis::extractFlatbufferData(table->diagnosis(), diagnosis)),
              c.stateResult)
        << c.what;
    if (c.stateResult != 0) {
      EXPECT_EQ(back.opstate, OSCI_STATE_UPLOADING) << c.what;
      EXPECT_EQ(back.diagnosis.dynamicDescription, "kept") << c.what;
      EXPECT_EQ(diagnosis.mainCode, 7u) << c.what;
      continue;
    }
    EXPECT_EQ(back.opstate, c.record.opstate) << c.what;
    EXPECT_FLOAT_EQ(back.bufferLevel, c.record.bufferLevel) << c.what;
    EXPECT_EQ(back.diagnosis.mainCode, c.record.diagnosis.mainCode) << c.what;
    EXPECT_EQ(back.diagnosis.detailCode, c.record.diagnosis.detailCode) << c.what;
    EXPECT_EQ(back.diagnosis.dynamicDescription, c.record.diagnosis.dynamicDescription) << c.what;
    EXPECT_EQ(diagnosis.dynamicDescription, c.record.diagnosis.dynamicDescription) << c.what;
  }
  fbtypes::osciStateFsmFb untouched;
  // A null table has its own code, 0xF0000001, apart from 0xF0000503 for a missing field. The
  // state reader and both diagnosis readers answer it alike.
  EXPECT_EQ(static_cast<uint32_t>(NodeScopesState::extractFlatbufferData(nullptr, untouched)), 0xF0000001u);
  fbtypes::osciDiagnosisFb none;
  EXPECT_EQ(static_cast<uint32_t>(NodeScopesDiagnosis::extractFlatbufferData(nullptr, none)), 0xF0000001u);
  EXPECT_EQ(static_cast<uint32_t>(NodeScopesState::extractFlatbufferDataDiagnosis(nullptr, none)), 0xF0000001u);

  // State and level present, but a diagnosis whose writer left out its zero
  // codes: the diagnosis cannot be taken, and the reader says so instead of
  // answering success with the old diagnosis in the record.
  flatbuffers::FlatBufferBuilder b(1024);
  const fbtypes::osciDiagnosisFb zeroCodes{0u, 0u, "only text"};
  // Built while defaults are still left out, so the nested table lacks both codes. Forcing them
  // only afterwards keeps the outer table complete, and the order of these two steps is what makes
  // the case.
  const auto partial = NodeScopesDiagnosis::generateFlatbufferData(b, zeroCodes);
  b.ForceDefaults(true);
  b.Finish(fbtypes::CreateOscilloscopeState(b, static_cast<int8_t>(OSCI_STATE_COMPLETE), partial, 0.5));
  fbtypes::osciStateFsmFb back{OSCI_STATE_UPLOADING, {7u, 8u, "kept"}, 9.0f};
  EXPECT_EQ(static_cast<uint32_t>(NodeScopesState::extractFlatbufferData(
                flatbuffers::GetRoot<fbtypes::OscilloscopeState>(b.GetBufferPointer()), back)),
            0xF0000503u);
  EXPECT_EQ(back.diagnosis.dynamicDescription, "kept");
}

// A successful start has to leave the schemas readable under "types/" and the nodes able to
// describe themselves.
TEST_F(NodesTest, StartRegistersTypesAndNodes) {
  ASSERT_EQ(start(), 0u);
  Variant schema;
  EXPECT_EQ(client->readSync("types/oscilloscope/instances/cfg", &schema, ""), dl::DL_OK);
  EXPECT_GT(schema.getSize(), 0u);
  EXPECT_EQ(client->readSync("types/oscilloscope/instances/rec-values/signals/slices", &schema, ""), dl::DL_OK);
  Variant metadata;
  // No instance "s" exists here. The metadata comes from the node registered for the wildcard
  // pattern, so it can be asked before an instance is created.
  ASSERT_EQ(client->metadataSync("oscilloscope/instances/s/cmd/start", &metadata, ""), dl::DL_OK);
  const auto* md = flatbuffers::GetRoot<dl::Metadata>(metadata.getData());
  EXPECT_EQ(md->nodeClass(), dl::NodeClass_Program);
  EXPECT_TRUE(md->operations()->create());
  EXPECT_EQ(md->references()->size(), 0u);
  ASSERT_EQ(client->metadataSync("oscilloscope/instances/s/cfg/buffer", &metadata, ""), dl::DL_OK);
  // The pointer has to be fetched again, because the call before it has filled the same Variant
  // with another table and the old pointer went into the former bytes.
  md = flatbuffers::GetRoot<dl::Metadata>(metadata.getData());
  // The buffer can be read and written and names its type once for each. The address of the type
  // is the node's address without the instance segment.
  ASSERT_EQ(md->references()->size(), 2u);
  EXPECT_EQ(md->references()->Get(0)->targetAddress()->str(), "types/oscilloscope/instances/cfg/buffer");
}

TEST_F(NodesTest, EveryNodeAnswersMetadataWithItsType) {
  ASSERT_EQ(start(), 0u);
  const std::vector<std::string> registered = nodeAddresses();
  // Pins the number and, below, two positions of the registration list, so an added, dropped or
  // moved node is noticed here.
  ASSERT_EQ(registered.size(), 32u);
  EXPECT_EQ(registered.front(), "oscilloscope/system/cfg/save");
  EXPECT_EQ(registered.at(4), "oscilloscope/instances/*");
  for (const std::string& pattern : registered) {
    std::string address = pattern;
    for (size_t at = address.find('*'); at != std::string::npos; at = address.find('*')) address.replace(at, 1, "x1");
    Variant metadata;
    ASSERT_EQ(client->metadataSync(address, &metadata, ""), dl::DL_OK) << address;
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(metadata.getData());
    ASSERT_NE(md->references(), nullptr) << address;
    const bool command = address.find("/cmd/") != std::string::npos;
    // Commands carry no type reference, and each other registered node carries at least one. The
    // rfind with position 0 in the loop below is a test for the beginning of the text.
    EXPECT_EQ(md->references()->size() == 0, command) << address;
    for (const auto* reference : *md->references())
      EXPECT_EQ(reference->targetAddress()->str().rfind("types/", 0), 0u) << address;
  }
  Variant folder;
  // The folder above the signals is described too, though it has no type: a collection with an
  // empty list of references.
  ASSERT_EQ(client->metadataSync("oscilloscope/instances/x1/rec-values/signals", &folder, ""), dl::DL_OK);
  const auto* md = flatbuffers::GetRoot<dl::Metadata>(folder.getData());
  EXPECT_EQ(md->references()->size(), 0u);
  EXPECT_EQ(md->nodeClass(), dl::NodeClass_Collection);
}

TEST_F(NodesTest, ViewsTriggerAndSignalType) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  // The channel has two uses in this test. Its name is the source of the view below, and its
  // presence moves the instance out of state 0, which the signal type at the end depends on.
  auto channel = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesChannels::generateFlatbufferData(b, fbtypes::osciChannelFb{"ch1", "", "test/a", "", CHANNEL_NRT, ""}).o;
  });
  ASSERT_EQ(create("oscilloscope/instances/scope1/cfg/channels", channel).result, dl::DL_OK);

  // "Diagram_0" exists from the creation of the instance, so views can be added without creating a
  // diagram first.
  const std::string views = "oscilloscope/instances/scope1/cfg/diagrams/Diagram_0/views";
  auto view = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesDiagramView::generateFlatbufferData(b, fbtypes::osciViewChnnFb{"ch1", "#00FF00", true, CONNECTION_DEFAULT}).o;
  });
  ASSERT_EQ(create(views, view).result, dl::DL_OK);
  // The same view a second time is refused. create() works on a copy of its argument, so `view`
  // still holds the table and not the first answer.
  EXPECT_EQ(create(views, view).result, dl::DL_FAILED);
  // Without forced defaults a false `visible` is absent: refused.
  auto sparse = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesDiagramView::generateFlatbufferData(b, fbtypes::osciViewChnnFb{"ch2", "#00FF00", false, CONNECTION_DEFAULT}).o;
  }, false);
  auto refused = create(views, sparse);
  EXPECT_EQ(refused.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisOf(refused.value)->detailedDiagnosisCode(), 0x0C310001u);
  Variant list;
  ASSERT_EQ(client->browseSync(views, &list, ""), dl::DL_OK);
  // One entry shows that neither the repeated view nor the incomplete one was added.
  ASSERT_EQ(list.getCount(), 1u);
  // False is accepted here because this table is built with forced defaults and so carries the
  // field. The refusal above was about its absence, not its value.
  auto recolour = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesDiagramView::generateFlatbufferData(b, fbtypes::osciViewChnnFb{"ch1", "#0000FF", false, CONNECTION_DEFAULT}).o;
  });
  EXPECT_EQ(write(views + "/ch1", recolour).result, dl::DL_OK);
  auto back = read(views + "/ch1");
  ASSERT_EQ(back.result, dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::ViewChannel>(back.value.getData())->color()->str(), "#0000FF");
  EXPECT_EQ(client->removeSync(views + "/ch1", ""), dl::DL_OK);
  ASSERT_EQ(client->browseSync(views, &list, ""), dl::DL_OK);
  EXPECT_EQ(list.getCount(), 0u);

  // Trigger: a type code the recording has no edge for is handed on as
  // given; a wrong value type changes nothing.
  auto unknownType = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesTrigger::generateFlatbufferData(b, fbtypes::osciTriggerFb{static_cast<TriggerTypeEnum>(99), "ch1", "1", 0}).o;
  });
  EXPECT_EQ(write("oscilloscope/instances/scope1/cfg/trigger", unknownType).result, dl::DL_OK);
  auto unknownBack = read("oscilloscope/instances/scope1/cfg/trigger");
  ASSERT_EQ(unknownBack.result, dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::TriggerCfg>(unknownBack.value.getData())->type(), 99);
  // A pre-trigger share outside 0..100 is taken as written.
  for (const double pre : {150.0, -5.0}) {
    auto share = table([pre](flatbuffers::FlatBufferBuilder& b) {
      return NodeScopesTrigger::generateFlatbufferData(b, fbtypes::osciTriggerFb{TRIG_RISING_EDGE, "ch1", "1", pre}).o;
    });
    EXPECT_EQ(write("oscilloscope/instances/scope1/cfg/trigger", share).result, dl::DL_OK) << pre;
    auto shareBack = read("oscilloscope/instances/scope1/cfg/trigger");
    ASSERT_EQ(shareBack.result, dl::DL_OK);
    // An exact comparison is right for these doubles, since the value is only stored and returned
    // and both numbers have an exact binary form.
    EXPECT_EQ(flatbuffers::GetRoot<fbtypes::TriggerCfg>(shareBack.value.getData())->preTrigger(), pre);
  }
  // A known trigger is written first, so the read after the refused write can show that type and
  // level are still these.
  auto trigger = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesTrigger::generateFlatbufferData(b, fbtypes::osciTriggerFb{TRIG_RISING_EDGE, "ch1", "1.5", 10}).o;
  });
  EXPECT_EQ(write("oscilloscope/instances/scope1/cfg/trigger", trigger).result, dl::DL_OK);
  Variant number;
  number.setValue(int32_t{3});
  auto wrongType = write("oscilloscope/instances/scope1/cfg/trigger", number);
  EXPECT_EQ(wrongType.result, dl::DL_TYPE_MISMATCH);
  auto triggerBack = read("oscilloscope/instances/scope1/cfg/trigger");
  ASSERT_EQ(triggerBack.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbtypes::TriggerCfg>(triggerBack.value.getData());
  EXPECT_EQ(t->type(), TRIG_RISING_EDGE);
  EXPECT_EQ(t->level()->str(), "1.5");

  // Signal kind: only in state 0; the instance has a channel (state 1).
  Variant kind;
  kind.setValue(std::string("Drive"));
  // Error codes have their top bit set, so as a signed number they are negative. The check accepts
  // whichever error is given and leaves the code open.
  EXPECT_TRUE(static_cast<int32_t>(write("oscilloscope/instances/scope1/cfg/signalType", kind).result) < 0);
  // The read after the refusal has to give the kind the instance started with.
  auto kindBack = read("oscilloscope/instances/scope1/cfg/signalType");
  EXPECT_STREQ(kindBack.value.getString(), "Ordix CORE");
}

TEST_F(NodesTest, RunAgainRegistersOnANewProvider) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  // The provider manager already ran as part of the start. A second run has to register the nodes
  // and schemas anew and succeed.
  EXPECT_TRUE(mgr->run());
  Variant list;
  ASSERT_EQ(client->browseSync("oscilloscope/instances", &list, ""), dl::DL_OK);
  // The instance created before the second run is still listed, so it is not tied to the provider
  // that was replaced.
  EXPECT_EQ(list.getCount(), 1u);
  Variant schema;
  EXPECT_EQ(client->readSync("types/oscilloscope/instances/cfg/buffer", &schema, ""), dl::DL_OK);
  EXPECT_TRUE(mgr->stop());
  Variant gone;
  // After stop() nothing serves the address, and the client gets an error. The second stop() below
  // has nothing left to do and still returns true.
  EXPECT_TRUE(static_cast<int32_t>(client->readSync("oscilloscope/instances/scope1", &gone, "")) < 0);
  EXPECT_TRUE(mgr->stop());
}

// The diagrams of an instance as a client meets them: the list address
// describes a collection that only creates, a diagram a resource that reads
// and is removed, both by a string; the list holds every diagram and
// the default diagram is refused by the node itself.
TEST_F(NodesTest, DiagramsListDescribeAndRefuseTheDefault) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  const std::string diagrams = "oscilloscope/instances/scope1/cfg/diagrams";
  struct Described {
    std::string address;
    dl::NodeClass nodeClass;
    std::string flags;      // read, write, create, delete as 0/1
    std::string reference;  // "type=target"
  };
  // The list address and a diagram's address go through the same checks. The diagram may be read
  // and deleted but has one reference only, because deleting needs no type.
  for (const Described& d : {Described{diagrams, dl::NodeClass_Collection, "0010", "createType=types/datalayer/string"},
                             Described{diagrams + "/Diagram_0", dl::NodeClass_Resource, "1001",
                                       "readType=types/datalayer/string"}}) {
    Variant metadata;
    ASSERT_EQ(client->metadataSync(d.address, &metadata, ""), dl::DL_OK) << d.address;
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(metadata.getData());
    EXPECT_EQ(md->nodeClass(), d.nodeClass) << d.address;
    const auto* ops = md->operations();
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(std::string() + (ops->read() ? "1" : "0") + (ops->write() ? "1" : "0") + (ops->create() ? "1" : "0") +
                  (ops->delete_() ? "1" : "0"),
              d.flags)
        << d.address;
    EXPECT_TRUE(ops->browse()) << d.address;
    EXPECT_EQ(md->description()->str(), "diagram");
    EXPECT_EQ(md->descriptionUrl()->str(), "url");
    ASSERT_NE(md->references(), nullptr);
    ASSERT_EQ(md->references()->size(), 1u) << d.address;
    EXPECT_EQ(md->references()->Get(0)->type()->str() + "=" + md->references()->Get(0)->targetAddress()->str(),
              d.reference)
        << d.address;
  }
  Variant second;
  second.setValue(std::string("D1"));
  ASSERT_EQ(create(diagrams, second).result, dl::DL_OK);
  // A diagram's own address has the views below it: the broker answers its
  // browse; the list is read at the list address.
  Variant list;
  ASSERT_EQ(client->browseSync(diagrams, &list, ""), dl::DL_OK);
  // A set is used because the order of the entries is not part of what is expected.
  std::set<std::string> names;
  for (size_t i = 0; i < list.getCount(); ++i) names.insert(list.getStringTable()[i]);
  EXPECT_EQ(names, (std::set<std::string>{"Diagram_0", "D1"}));
  // With two diagrams the configuration would refuse any further name; the
  // default diagram is answered by the node with its own detail.
  Variant again;
  again.setValue(std::string("Diagram_0"));
  auto refused = create(diagrams, again);
  EXPECT_EQ(refused.result, dl::DL_FAILED);
  ASSERT_NE(diagnosisOf(refused.value), nullptr);
  // The instance already holds two diagrams, so two refusals would be possible here. The detail
  // 0x0C310803 shows that the name of the default diagram is judged first; "D2" below gets
  // 0x0C310805 for the full list.
  EXPECT_EQ(diagnosisOf(refused.value)->detailedDiagnosisCode(), 0x0C310803u);
  const std::string text = diagnosisOf(refused.value)->dynamicDescription()->str();
  // Cuts the text before the suffix. If the suffix were missing, find would return npos and substr
  // the whole text, so the comparison still works on a full string.
  EXPECT_EQ(text.substr(0, text.find(" ,DLResult: ")), "The default diagram Diagram_0 cannot be created again");
  auto third = create(diagrams, [] {
    Variant v;
    v.setValue(std::string("D2"));
    return v;
  }());
  EXPECT_EQ(diagnosisOf(third.value)->detailedDiagnosisCode(), 0x0C310805u);
  // The default diagram cannot be removed either, even though "D1" would remain.
  auto removed = client->removeSync(diagrams + "/Diagram_0", "");
  EXPECT_EQ(removed, dl::DL_FAILED);
}

TEST(ProviderMgrTest, WithoutProviderOrComponent) {
  // A manager that was not given a component or a provider. Its run, stop and schema registration
  // all have to return false without using either.
  ProviderMgr detached;
  EXPECT_FALSE(detached.run());
  EXPECT_FALSE(detached.stop());
  // A schema registration needs the component and a provider: without them
  // it is refused, never a dereference of nothing.
  const std::string trigger = "oscilloscope/instances/*/rec-values/trigger-time";
  EXPECT_FALSE(detached.registerTypes("time.bfbs", trigger));
  TestFactory factory;  // hands out no provider
  PersistenceHelperItf helper{};
  OsciCmp cmp;
  cmp.addDataLayer(&factory);
  cmp.addPersistenceHelper(&helper);
  ASSERT_EQ(cmp.init(), 0);
  ProviderMgr* mgr = AppMgrProbe::providerMgr(*cmp.getAppManager());
  EXPECT_EQ(nodeAddresses().size(), 32u);
  // Here the manager has its component, and stop() returns true before a run, unlike the detached
  // one above.
  EXPECT_TRUE(mgr->stop());  // before any run: nothing to delete
  EXPECT_FALSE(mgr->registerTypes("time.bfbs", trigger));  // a component, but no provider yet
  EXPECT_FALSE(mgr->run());
  EXPECT_FALSE(mgr->registerTypes("time.bfbs", trigger));  // the factory made none
  // The failed run of the manager comes out of the whole start as 0xF0000800, and the application
  // does not count as running.
  EXPECT_EQ(static_cast<uint32_t>(cmp.getAppManager()->start()), 0xF0000800u);
  EXPECT_FALSE(AppMgrProbe::isRunning(*cmp.getAppManager()));
  cmp.deinit();
}

// A node that asks for itself while it is deleted: only a provider that is
// gone by then leaves the question unanswered, and no request can reach a
// handler that is being deleted.
class SelfAskingNode : public NodeBase {
 public:
  // The base class gets no provider manager, which works because onRead below answers by itself.
  // Both pointers are borrowed: the client and the result have to outlive the node.
  SelfAskingNode(dl::IClient* client, dl::DlResult* seen) : NodeBase(nullptr), m_client(client), m_seen(seen) {}
  // Asks the data layer for the node's own address while the node is being destroyed. As long as a
  // provider still served that address, the read would reach onRead of this object and succeed.
  ~SelfAskingNode() override {
    Variant value;
    *m_seen = m_client->readSync("test/self", &value, "");
  }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(std::string("here"));
    callback(dl::DL_OK, &value);
  }

 private:
  dl::IClient* m_client;
  dl::DlResult* m_seen;
};

// After a failed start the provider keeps serving until the manager goes;
// the manager then deletes it before the handlers.
TEST_F(NodesTest, TheServingProviderGoesBeforeItsHandlers) {
  // Removing one schema file before the start is what makes the start fail.
  std::filesystem::remove(dir.path() + "/bundle/bfbs/time.bfbs");
  dl::DlResult seen = dl::DL_OK;
  // The manager takes the node over and deletes it, so the test keeps no pointer to it.
  mgr->addNode("test/self", new SelfAskingNode(client, &seen));
  // The broker lists the extra node too: only the missing schema fails.
  std::vector<std::string> listed = nodeAddresses();
  listed.push_back("test/self");
  listNode.set(listed);
  EXPECT_EQ(start(), 0xF0000800u);
  Variant value;
  // The read before the shutdown proves that the node was reachable. Without it, the error
  // expected at the end could simply mean that the node was never served.
  ASSERT_EQ(client->readSync("test/self", &value, ""), dl::DL_OK);
  EXPECT_STREQ(value.getString(), "here");
  // The shutdown is done here and not left to TearDown, because the node writes into `seen` when
  // it is deleted, and that local is gone once the test body has ended.
  cmp.stop();
  cmp.deinit();
  // The variable starts as DL_OK, so the check also fails if the destructor did not run. Only an
  // error written by the read itself passes.
  EXPECT_LT(static_cast<int32_t>(seen), 0) << "answered while the handler was deleted";
}

TEST_F(NodesTest, MissingSchemaFailsTheStart) {
  std::filesystem::remove(dir.path() + "/bundle/bfbs/time.bfbs");
  EXPECT_EQ(start(), 0xF0000800u);
  EXPECT_FALSE(AppMgrProbe::isRunning(*cmp.getAppManager()));
  // The provider keeps serving every node; only the missing schema's type
  // is not there.
  Variant value;
  // No instance "s" was created. The node answers with the name taken from the address, which is
  // enough to show that the provider still serves it.
  ASSERT_EQ(client->readSync("oscilloscope/instances/s", &value, ""), dl::DL_OK);
  EXPECT_STREQ(value.getString(), "s");
  Variant schema;
  EXPECT_EQ(client->readSync("types/oscilloscope/instances/cfg/buffer", &schema, ""), dl::DL_OK);
  EXPECT_TRUE(static_cast<int32_t>(client->readSync("types/oscilloscope/instances/rec-values/trigger-time", &schema, "")) < 0);
}

TEST_F(NodesTest, InstancesAndConfiguration) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  name.setValue(std::string("1bad"));
  auto refused = create("oscilloscope/instances", name);
  EXPECT_EQ(refused.result, dl::DL_INVALID_VALUE);
  ASSERT_NE(diagnosisOf(refused.value), nullptr);
  // This refusal has the main code 0x100F0002, while most other refusals in these tests have
  // 0x100F0003.
  EXPECT_EQ(diagnosisOf(refused.value)->mainDiagnosisCode(), 0x100F0002u);
  EXPECT_EQ(diagnosisOf(refused.value)->detailedDiagnosisCode(), 0x0C310401u);
  // With "scope1" this makes ten instances, which is the limit: "scope11" has a valid name and is
  // refused only because of the number.
  for (int i = 2; i <= 10; ++i) {
    name.setValue("scope" + std::to_string(i));
    EXPECT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK) << i;
  }
  name.setValue(std::string("scope11"));
  EXPECT_EQ(create("oscilloscope/instances", name).result, dl::DL_CREATION_FAILED);
  Variant list;
  ASSERT_EQ(client->browseSync("oscilloscope/instances", &list, ""), dl::DL_OK);
  // The list holds the ten created instances and nothing of the two refused names.
  EXPECT_EQ(list.getCount(), 10u);

  // Buffer: a full table is taken, a table without a field changes nothing.
  auto full = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesBuffer::generateFlatbufferData(b, fbtypes::osciBufferFb{{50000000}, SINGLE_SHOT, {20000}}).o;
  });
  auto written = write("oscilloscope/instances/scope1/cfg/buffer", full);
  // The text behind the check is evaluated only on failure, and then it shows the diagnosis if the
  // answer has one.
  EXPECT_EQ(written.result, dl::DL_OK) << (diagnosisOf(written.value) ? diagnosisOf(written.value)->dynamicDescription()->str() : "");
  auto partial = table([](flatbuffers::FlatBufferBuilder& b) {
    // The nested time table is finished before the builder of the outer one starts. The result is
    // a well-formed table that lacks the buffer type and the interval.
    const auto t = fbtypes::CreateTime(b, 1);
    fbtypes::BufferCfgBuilder builder(b);
    builder.add_recordingTime(t);
    return builder.Finish().o;
  });
  auto missing = write("oscilloscope/instances/scope1/cfg/buffer", partial);
  EXPECT_EQ(missing.result, dl::DL_TYPE_MISMATCH);
  ASSERT_NE(diagnosisOf(missing.value), nullptr);
  EXPECT_EQ(diagnosisOf(missing.value)->detailedDiagnosisCode(), 0x0C310001u);
  auto wrongTable = write("oscilloscope/instances/scope1/cfg/buffer", [] {
    Variant v;
    // The first four bytes are the root offset, here 0x7FFFFFFF in little-endian order, far behind
    // the end of the 16 bytes. The value must be turned away before a field is read, and the
    // detail 0x0C311000 sets it apart from 0x0C310001 for a missing field.
    const uint8_t junk[16] = {0xFF, 0xFF, 0xFF, 0x7F};
    v.setFlatbuffers(junk, sizeof junk);
    return v;
  }());
  EXPECT_EQ(diagnosisOf(wrongTable.value)->detailedDiagnosisCode(), 0x0C311000u);
  auto back = read("oscilloscope/instances/scope1/cfg/buffer");
  ASSERT_EQ(back.result, dl::DL_OK);
  fbtypes::osciBufferFb record;
  ASSERT_EQ(NodeScopesBuffer::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::BufferCfg>(back.value.getData()), record),
            OSCI_OK);
  // The time of the first write is still there, so neither the incomplete table nor the broken one
  // changed the buffer.
  EXPECT_EQ(record.recordingTime.value, 50000000u);

  // Channels: created, listed, read; a missing channel is an error answer.
  auto channel = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesChannels::generateFlatbufferData(
               b, fbtypes::osciChannelFb{"ch1", "", "test/signal", "double", CHANNEL_NRT, ""})
        .o;
  });
  EXPECT_EQ(create("oscilloscope/instances/scope1/cfg/channels", channel).result, dl::DL_OK);
  ASSERT_EQ(client->browseSync("oscilloscope/instances/scope1/cfg/channels", &list, ""), dl::DL_OK);
  EXPECT_EQ(list.getCount(), 1u);
  EXPECT_EQ(read("oscilloscope/instances/scope1/cfg/channels/ch1").result, dl::DL_OK);
  EXPECT_EQ(read("oscilloscope/instances/scope1/cfg/channels/nope").result, dl::DL_INVALID_ADDRESS);
  // A write the configuration refuses is an error answer, never DL_OK, and
  // creates no channel.
  auto unknownChannel = write("oscilloscope/instances/scope1/cfg/channels/nope", channel);
  EXPECT_EQ(unknownChannel.result, dl::DL_INVALID_ADDRESS);
  ASSERT_NE(diagnosisOf(unknownChannel.value), nullptr);
  // The two spaces before the comma belong to the text: the message ends with one and the suffix
  // begins with one.
  EXPECT_EQ(diagnosisOf(unknownChannel.value)->dynamicDescription()->str(),
            "nope: channel not found  ,DLResult: DL_INVALID_ADDRESS");
  EXPECT_EQ(diagnosisOf(unknownChannel.value)->detailedDiagnosisCode(), 0x0C310003u);
  ASSERT_EQ(client->browseSync("oscilloscope/instances/scope1/cfg/channels", &list, ""), dl::DL_OK);
  EXPECT_EQ(list.getCount(), 1u);
  // A channel type code is handed on as given.
  auto otherType = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesChannels::generateFlatbufferData(
               b, fbtypes::osciChannelFb{"ch7", "", "test/signal", "double", static_cast<ChannelTypeEnum>(7), ""})
        .o;
  });
  EXPECT_EQ(create("oscilloscope/instances/scope1/cfg/channels", otherType).result, dl::DL_OK);
  auto otherBack = read("oscilloscope/instances/scope1/cfg/channels/ch7");
  ASSERT_EQ(otherBack.result, dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::ChannelCfg>(otherBack.value.getData())->type(), 7);
  // Removed again, so that the whole configuration read further down has one channel.
  EXPECT_EQ(client->removeSync("oscilloscope/instances/scope1/cfg/channels/ch7", ""), dl::DL_OK);

  // Diagrams: the default one stays.
  EXPECT_EQ(client->removeSync("oscilloscope/instances/scope1/cfg/diagrams/Diagram_0", ""), dl::DL_FAILED);
  name.setValue(std::string("Second"));
  EXPECT_EQ(create("oscilloscope/instances/scope1/cfg/diagrams", name).result, dl::DL_OK);
  ASSERT_EQ(client->browseSync("oscilloscope/instances/scope1/cfg/diagrams", &list, ""), dl::DL_OK);
  EXPECT_EQ(list.getCount(), 2u);

  // The whole configuration reads back with what was written.
  auto whole = read("oscilloscope/instances/scope1/cfg");
  ASSERT_EQ(whole.result, dl::DL_OK);
  fbtypes::osciConfigFb config;
  ASSERT_EQ(NodeScopesConfig::extractFlatbufferData(
                flatbuffers::GetRoot<fbtypes::OscilloscopeCfg>(whole.value.getData()), config),
            OSCI_OK);
  // One channel is left after "ch7" was removed, and the two diagrams are the default one and
  // "Second".
  ASSERT_EQ(config.channels.size(), 1u);
  EXPECT_EQ(config.channels[0].source, "test/signal");
  EXPECT_EQ(config.diagrams.size(), 2u);

  // A name with a directive comes back verbatim.
  auto ghost = read("oscilloscope/instances/%s%n/state");
  EXPECT_EQ(ghost.result, dl::DL_INVALID_HANDLE);
  ASSERT_NE(diagnosisOf(ghost.value), nullptr);
  EXPECT_EQ(diagnosisOf(ghost.value)->dynamicDescription()->str(),
            "%s%n: not found  ,DLResult: DL_INVALID_HANDLE");

  // State and removal.
  auto state = read("oscilloscope/instances/scope1/state/opstate");
  ASSERT_EQ(state.result, dl::DL_OK);
  // The channel created above put the instance into state 1.
  EXPECT_EQ(state.value.getInt32(), 1);
  EXPECT_EQ(client->removeSync("oscilloscope/instances/scope2", ""), dl::DL_OK);
}

}  // namespace

namespace {

// What a client sees of the nodes' edge cases, through the broker on one
// running system.
TEST_F(NodesTest, EdgeCasesThroughTheBroker) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  const std::string scope = "oscilloscope/instances/scope1";
  // The 70 characters exceed the 20 bytes allowed for a new name, but an address that is only read
  // is not held to that rule. With the rest of the message the text has 111 characters, well below
  // the limit of 255, so it has to come back uncut.
  const std::string longName(70, 'n');
  Variant none;
  Variant yes;
  yes.setValue(true);
  Variant number;
  number.setValue(int32_t{1});
  Variant defaultDiagram;
  defaultDiagram.setValue(std::string("Diagram_0"));
  // The type code 3 is written to see that it is taken as given; the read after the loop has to
  // return it.
  auto bufferType3 = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesBuffer::generateFlatbufferData(b, fbtypes::osciBufferFb{{100000000}, static_cast<BufferTypeEnum>(3), {20000}}).o;
  });
  // Built without forced defaults, so the false switch is absent from the table and the write has
  // to fail in the extraction.
  auto influxWithoutSwitch = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesInfluxDB::generateFlatbufferData(b, fbtypes::osciInfluxDBFb{false, "127.0.0.1", "o", "t", "b"}).o;
  }, false);
  // A line break would split the export's request; the storage object
  // refuses it, and the node answers as for any refused setting.
  auto influxWithLineBreak = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesInfluxDB::generateFlatbufferData(b, fbtypes::osciInfluxDBFb{false, "127.0.0.1", "o", "t", "b\r\nHost: x"}).o;
  });
  Variant notUtf8;
  notUtf8.setValue(std::string("scope\xC3"));
  auto triggerNotUtf8 = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesTrigger::generateFlatbufferData(b, fbtypes::osciTriggerFb{TRIG_RISING_EDGE, "ch1", "1\xC3", 0}).o;
  });
  auto viewNotUtf8 = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesDiagramView::generateFlatbufferData(b, fbtypes::osciViewChnnFb{"ch1", "#00FF\xC3", true, CONNECTION_DEFAULT}).o;
  });
  // The instance does not exist and the view sent to it has a bad text. Only the order of the two
  // checks decides which error the client sees.
  const std::string noViews = "oscilloscope/instances/nope/cfg/diagrams/Diagram_0/views";
  enum Op { Read, Write, Create, Remove, Browse };
  struct Case {
    Op op;
    std::string address;
    Variant value;
    dl::DlResult result;
    std::string text;  // the whole answer text; empty: no diagnosis table
    uint32_t detail;
  };
  // The cases run in order on one system, and the checks after the loop rest on what they leave
  // behind: the buffer type 3, and the local storage that was switched on.
  const Case cases[] = {
      // A name from the address goes whole into the text.
      {Read, "oscilloscope/instances/" + longName + "/state", none, dl::DL_INVALID_HANDLE,
       longName + ": not found  ,DLResult: DL_INVALID_HANDLE", 0x0C310413},
      {Write, scope + "/cmd/start", yes, dl::DL_INVALID_VALUE, "not implemented ,DLResult: DL_INVALID_VALUE", 0x0C310000},
      {Write, scope + "/cfg/buffer", bufferType3, dl::DL_OK, "", 0},
      {Create, scope + "/cfg/diagrams", defaultDiagram, dl::DL_FAILED,
       "The default diagram Diagram_0 cannot be created again ,DLResult: DL_FAILED", 0x0C310803},
      {Read, scope + "/cfg/channels", none, dl::DL_INVALID_VALUE, "channel name is empty ,DLResult: DL_INVALID_VALUE",
       0x0C310714},
      // A remove answers its result only; the list of channels is read
      // from their node but removes nothing: no node is there.
      {Remove, scope + "/cfg/channels", none, dl::DL_INVALID_ADDRESS, "", 0},
      {Remove, scope + "/cfg/channels/nonexist", none, dl::DL_FAILED, "", 0},
      {Browse, scope + "/cfg/channels/nonexist", none, dl::DL_OK, "", 0},
      {Read, scope + "/rec-values/signals", none, dl::DL_INVALID_ADDRESS,
       "signal name not found in address ,DLResult: DL_INVALID_ADDRESS", 0x0C310003},
      {Read, scope + "/recordcounter", none, dl::DL_OK, "", 0},
      {Write, "oscilloscope/storage", yes, dl::DL_INVALID_VALUE, "not implemented ,DLResult: DL_INVALID_VALUE", 0x0C310000},
      {Write, "oscilloscope/storage/influxDB", influxWithoutSwitch, dl::DL_TYPE_MISMATCH,
       "extract flatbuffer failed, invalid influxDB configuration value ,DLResult: DL_TYPE_MISMATCH", 0x0C310001},
      {Write, "oscilloscope/storage/local", number, dl::DL_TYPE_MISMATCH, "", 0},
      {Write, "oscilloscope/storage/local", yes, dl::DL_OK, "", 0},
      {Write, "oscilloscope/storage/influxDB", influxWithLineBreak, dl::DL_FAILED,
       "Set oscilloscope influxDB properties failed  ,DLResult: DL_FAILED", 0x0C310870},
      // The name rule passes any byte of 0x80 and above after the first;
      // the instance manager refuses what is no UTF-8.
      {Create, "oscilloscope/instances", notUtf8, dl::DL_CREATION_FAILED,
       "Create instance failed ,DLResult: DL_CREATION_FAILED", 0x0C310400},
      // A text that is no UTF-8 is refused where the configuration would
      // refuse the trigger or view: the address is checked first.
      {Write, "oscilloscope/instances/nope/cfg/trigger", triggerNotUtf8, dl::DL_INVALID_ADDRESS,
       "config interface nullptr ,DLResult: DL_INVALID_ADDRESS", 0x0C310003},
      {Write, scope + "/cfg/trigger", triggerNotUtf8, dl::DL_INVALID_ADDRESS,
       "set trigger failed ,DLResult: DL_INVALID_ADDRESS", 0x0C310003},
      {Create, noViews, viewNotUtf8, dl::DL_INVALID_HANDLE, "nope: not found  ,DLResult: DL_INVALID_HANDLE", 0x0C310413},
      {Write, noViews + "/ch1", viewNotUtf8, dl::DL_INVALID_HANDLE, "nope: not found  ,DLResult: DL_INVALID_HANDLE",
       0x0C310413},
      {Create, scope + "/cfg/diagrams/Diagram_0/views", viewNotUtf8, dl::DL_FAILED,
       "scope1:create view failed  ,DLResult: DL_FAILED", 0x0C310900},
      {Write, scope + "/cfg/diagrams/Diagram_0/views/ch1", viewNotUtf8, dl::DL_FAILED,
       "scope1:set view failed  ,DLResult: DL_FAILED", 0x0C310003},
      {Read, scope + "/rec-values/signals/sig1/1500", none, dl::DL_FAILED,
       "scope1/signal/sig1/1500: get slice failed! ,DLResult: DL_FAILED", 0x0C310003},
  };
  for (const Case& c : cases) {
    Answer a;
    switch (c.op) {
      case Read: a = read(c.address); break;
      case Write: a = write(c.address, c.value); break;
      case Create: a = create(c.address, c.value); break;
      // A remove gives a result and no value, so `a.value` stays as created and the text column of
      // these cases is empty.
      case Remove: a.result = client->removeSync(c.address, ""); break;
      case Browse: a.result = client->browseSync(c.address, &a.value, ""); break;
    }
    EXPECT_EQ(a.result, c.result) << c.address;
    // Cases without a text end here. Among them are successful requests and refusals for which no
    // diagnosis is looked at.
    if (c.text.empty()) continue;
    const auto* diagnosis = diagnosisOf(a.value);
    ASSERT_NE(diagnosis, nullptr) << c.address;
    EXPECT_EQ(diagnosis->dynamicDescription()->str(), c.text) << c.address;
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x100F0003u) << c.address;
    EXPECT_EQ(diagnosis->detailedDiagnosisCode(), c.detail) << c.address;
  }
  auto buffer = read(scope + "/cfg/buffer");
  ASSERT_EQ(buffer.result, dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbtypes::BufferCfg>(buffer.value.getData())->bufferType(), 3);
  // A configured channel with nothing recorded keeps its entry, named as
  // configured and without slices.
  auto channel = table([](flatbuffers::FlatBufferBuilder& b) {
    // The name and the source differ on purpose, so the check below can tell that the entry is
    // named by the channel and not by the address of its data.
    return NodeScopesChannels::generateFlatbufferData(b, fbtypes::osciChannelFb{"ch1", "", "a/b#v", "", CHANNEL_RT, ""}).o;
  });
  ASSERT_EQ(create(scope + "/cfg/channels", channel).result, dl::DL_OK);
  auto all = read(scope + "/rec-values/allsignals");
  ASSERT_EQ(all.result, dl::DL_OK);
  const auto* signals = flatbuffers::GetRoot<fbtypes::RecAllSignals>(all.value.getData())->signals();
  // The single configured channel gives a single entry, although no recording has taken place.
  ASSERT_EQ(signals->size(), 1u);
  EXPECT_EQ(signals->Get(0)->name()->str(), "ch1");
  EXPECT_EQ(signals->Get(0)->slices()->size(), 0u);
  // The storage table only reads, and carries every field.
  auto storage = read("oscilloscope/storage");
  ASSERT_EQ(storage.result, dl::DL_OK);
  const auto* st = flatbuffers::GetRoot<fbtypes::storage>(storage.value.getData());
  // Presence is checked apart from the value, because the accessor of an absent field would return
  // the default and hide that it is missing.
  EXPECT_TRUE(hasField(st, fbtypes::storage::VT_LOCAL));
  EXPECT_TRUE(st->local());
  EXPECT_TRUE(hasField(st->influxDB(), fbtypes::influxDB::VT_ENABLE));
  EXPECT_EQ(st->influxDB()->bucket()->str(), "");
  Variant metadata;
  ASSERT_EQ(client->metadataSync("oscilloscope/storage", &metadata, ""), dl::DL_OK);
  const auto* md = flatbuffers::GetRoot<dl::Metadata>(metadata.getData());
  EXPECT_STREQ(md->description()->c_str(), "oscilloscope storage node");
  // The metadata denies writing, which agrees with the write in the cases that was answered with
  // "not implemented".
  EXPECT_FALSE(md->operations()->write());
  ASSERT_EQ(client->metadataSync("oscilloscope/storage/local", &metadata, ""), dl::DL_OK);
  md = flatbuffers::GetRoot<dl::Metadata>(metadata.getData());
  EXPECT_STREQ(md->descriptionUrl()->c_str(), "url osci local storage");
}


// The answers a client meets at each node family: codes and whole texts,
// the names from the address copied in as they stand.
TEST_F(NodesTest, EachNodeFamilyAnswersWithItsOwnTexts) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  const std::string scope = "oscilloscope/instances/scope1";
  const std::string ghost = "oscilloscope/instances/ghost";
  Variant none;
  Variant badName;
  badName.setValue(std::string("1bad"));
  Variant second;
  second.setValue(std::string("D1"));
  Variant third;
  third.setValue(std::string("D2"));
  Variant drive;
  drive.setValue(std::string("Drive"));
  // The recording time is the largest 64-bit number, above the limit of the configuration. The
  // table itself is complete, so the refusal comes from the value.
  auto tooLong = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesBuffer::generateFlatbufferData(b, fbtypes::osciBufferFb{{~uint64_t{0}}, SINGLE_SHOT, {20000}}).o;
  });
  // A writer that leaves the channel type 0 out.
  auto noType = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesChannels::generateFlatbufferData(b, fbtypes::osciChannelFb{"ch1", "", "a/b#v", "", CHANNEL_RT, ""}).o;
  }, false);
  // The same default trigger is built twice. This one carries its default-valued fields and is
  // used where the address is to be at fault; the next one lacks them and is refused for its
  // content.
  auto trigger = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesTrigger::generateFlatbufferData(b, fbtypes::osciTriggerFb{}).o;
  });
  // A writer that leaves the trigger type and the pre-trigger share 0 out.
  auto triggerNoDefaults = table([](flatbuffers::FlatBufferBuilder& b) {
    return NodeScopesTrigger::generateFlatbufferData(b, fbtypes::osciTriggerFb{}).o;
  }, false);
  enum Op { Read, Write, Create, Remove };
  struct Case {
    Op op;
    std::string address;
    Variant value;
    dl::DlResult result;
    std::string text;  // the message before " ,DLResult: "; empty: no diagnosis
    uint32_t detail;
    // Nearly all cases share this main code, so it is a default, and only the case with the
    // invalid instance name gives another.
    uint32_t main = 0x100F0003;
  };
  // The order matters. "D1" fills the second place for a diagram, so "D2" is refused. Both channel
  // requests are refused, so the instance stays without a channel, and the signal type "Drive" can
  // still be written. The last case removes "D1" again.
  const Case cases[] = {
      {Create, "oscilloscope/instances", badName, dl::DL_INVALID_VALUE, "Invalid instance name: 1bad", 0x0C310401,
       0x100F0002},
      {Remove, ghost, none, dl::DL_FAILED, "", 0},
      {Create, scope + "/cfg/diagrams", second, dl::DL_OK, "", 0},
      {Create, scope + "/cfg/diagrams", third, dl::DL_FAILED, "scope1create diagram failed with name: D2", 0x0C310805},
      {Read, scope + "/cfg/diagrams/nothere", none, dl::DL_OK, "", 0},
      {Write, scope + "/cfg/buffer", tooLong, dl::DL_INVALID_HANDLE, "Set buffer configure failed!", 0x0C310003},
      {Create, scope + "/cfg/channels", noType, dl::DL_TYPE_MISMATCH,
       "extract flatbuffer failed, invalid channel configuration value", 0x0C310001},
      {Write, scope + "/cfg/channels/ch1", noType, dl::DL_TYPE_MISMATCH, "extract flatbuffer failed", 0x0C311000},
      {Write, scope + "/cfg/signalType", drive, dl::DL_OK, "", 0},
      {Read, ghost + "/cfg", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Read, ghost + "/cfg/trigger", none, dl::DL_INVALID_ADDRESS, "find oscilloscop config failed", 0x0C310413},
      {Write, ghost + "/cfg/trigger", trigger, dl::DL_INVALID_ADDRESS, "config interface nullptr", 0x0C310003},
      {Write, scope + "/cfg/trigger", triggerNoDefaults, dl::DL_TYPE_MISMATCH, "extract flatbuffer failed", 0x0C311000},
      {Read, ghost + "/cfg/signalType", none, dl::DL_INVALID_HANDLE, "find oscillsocope instance/config failed",
       0x0C310003},
      {Read, ghost + "/state/opstate", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Read, ghost + "/recordcounter", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Read, ghost + "/rec-values/allsignals", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Read, ghost + "/rec-values/trigger-time", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Read, ghost + "/state/diag-info", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Create, ghost + "/cmd/start", none, dl::DL_INVALID_HANDLE, "ghost: no find osci instance ", 0x0C310413},
      {Create, ghost + "/cmd/stop", none, dl::DL_INVALID_HANDLE, "ghost: not found ", 0x0C310413},
      {Create, scope + "/cmd/recovery", none, dl::DL_FAILED, "Recovery osci instance failed", 0x0C310520},
      {Remove, scope + "/cfg/diagrams/D1", none, dl::DL_OK, "", 0},
  };
  for (const Case& c : cases) {
    Answer a;
    switch (c.op) {
      case Read: a = read(c.address); break;
      case Write: a = write(c.address, c.value); break;
      case Create: a = create(c.address, c.value); break;
      case Remove: a.result = client->removeSync(c.address, ""); break;
    }
    EXPECT_EQ(a.result, c.result) << c.address;
    // Where a text is given, the result, both codes and the message are checked; otherwise the
    // result alone.
    if (c.text.empty()) continue;
    const auto* diagnosis = diagnosisOf(a.value);
    ASSERT_NE(diagnosis, nullptr) << c.address;
    const std::string text = diagnosis->dynamicDescription()->str();
    EXPECT_EQ(text.substr(0, text.find(" ,DLResult: ")), c.text) << c.address;
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), c.main) << c.address;
    EXPECT_EQ(diagnosis->detailedDiagnosisCode(), c.detail) << c.address;
  }
  auto diagram = read(scope + "/cfg/diagrams/nothere");
  // The read of a diagram that does not exist succeeds and returns the name from the address, so
  // it cannot be used to ask whether a diagram is there.
  EXPECT_STREQ(diagram.value.getString(), "nothere");
  auto kind = read(scope + "/cfg/signalType");
  // The kind is accepted here because the instance has no channel. In the test where a channel was
  // created first, the same write is refused.
  EXPECT_STREQ(kind.value.getString(), "Drive");
}

// The buffer node as a client meets it: the configuration's bounds hold
// both ends, a refused time keeps the old one and the buffer type written
// before it, a write in a running state changes nothing, and a write in a
// completed one makes the instance configured again.
TEST_F(NodesTest, BufferWritesAsTheConfigurationTakesOrRefusesThem) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  const std::string address = "oscilloscope/instances/scope1/cfg/buffer";
  std::shared_ptr<IOsciInstance> instance;
  // The instance is fetched inside the process because a client has no node for setting the
  // operating state directly.
  ASSERT_EQ(cmp.getAppManager()->getInstMngIf()->getInstanceIf("scope1", instance), OSCI_OK);
  std::shared_ptr<IOsciConfig> cfg;
  ASSERT_EQ(instance->getInstCfgIf(cfg), OSCI_OK);
  ConfigLimitation limits;
  ASSERT_EQ(cfg->getCfgLimitation(limits), OSCI_OK);
  // The limit is asked from the configuration, so the cases keep testing its exact edge if the
  // number changes.
  const uint64_t max = limits.maxRecordingTime;
  ASSERT_GT(max, 0u);
  // Packs the three values into a complete table. Only time and type are compared afterwards; the
  // interval is the same in each case.
  auto buffer = [](uint64_t time, BufferTypeEnum type, uint64_t interval) {
    return table([&](flatbuffers::FlatBufferBuilder& b) {
      return NodeScopesBuffer::generateFlatbufferData(b, fbtypes::osciBufferFb{{time}, type, {interval}}).o;
    });
  };
  Variant text;
  text.setValue(std::string("buffer"));
  Variant shortBytes;
  // Only the root offset 4 and one word of zeros. The bytes are marked as a table, so the type
  // check passes and the check of the content has to refuse them.
  const uint8_t eight[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  shortBytes.setFlatbuffers(eight, sizeof eight);
  struct Case {
    const char* what;
    OsciStateEnum state;
    Variant value;
    dl::DlResult result;
    std::string message;  // before " ,DLResult: "; empty: no error answer
    uint64_t time;        // read back afterwards
    BufferTypeEnum type;
    OsciStateEnum stateAfter;
  };
  // Each case starts from what the one before it left. The maximum is stored and one tick more
  // keeps it. The third case is refused as well but leaves REPEAT behind, and the fourth still
  // finds the maximum and REPEAT. The completed recording then takes 50000000 and SINGLE_SHOT,
  // which the last two must not change.
  const Case cases[] = {
      {"the maximum", OSCI_STATE_CONFIGURED, buffer(max, SINGLE_SHOT, 20000), dl::DL_OK, "", max, SINGLE_SHOT,
       OSCI_STATE_CONFIGURED},
      {"one tick more", OSCI_STATE_CONFIGURED, buffer(max + 1, SINGLE_SHOT, 20000), dl::DL_INVALID_HANDLE,
       "Set buffer configure failed!", max, SINGLE_SHOT, OSCI_STATE_CONFIGURED},
      {"a new type with a time out of range", OSCI_STATE_CONFIGURED, buffer(max + 1, REPEAT, 20000),
       dl::DL_INVALID_HANDLE, "Set buffer configure failed!", max, REPEAT, OSCI_STATE_CONFIGURED},
      {"while it waits for a trigger", OSCI_STATE_WAIT_TRIGGER, buffer(50000000, CONTINUE, 20000),
       dl::DL_INVALID_HANDLE, "Set buffer configure failed!", max, REPEAT, OSCI_STATE_WAIT_TRIGGER},
      {"a completed recording", OSCI_STATE_COMPLETE, buffer(50000000, SINGLE_SHOT, 20000), dl::DL_OK, "", 50000000,
       SINGLE_SHOT, OSCI_STATE_CONFIGURED},
      {"a text", OSCI_STATE_CONFIGURED, text, dl::DL_TYPE_MISMATCH, "", 50000000, SINGLE_SHOT, OSCI_STATE_CONFIGURED},
      {"too short", OSCI_STATE_CONFIGURED, shortBytes, dl::DL_TYPE_MISMATCH, "check flatbuffer failed", 50000000,
       SINGLE_SHOT, OSCI_STATE_CONFIGURED},
  };
  for (const Case& c : cases) {
    // The state is set before each write, so a case does not depend on the state in which the
    // previous one ended.
    ASSERT_EQ(instance->setInstOpstate(c.state), OSCI_OK) << c.what;
    const Answer a = write(address, c.value);
    EXPECT_EQ(a.result, c.result) << c.what;
    // The text sent in place of a table has an empty message too, although it is refused. For that
    // case only the result code is checked.
    if (!c.message.empty()) {
      const auto* diagnosis = diagnosisOf(a.value);
      ASSERT_NE(diagnosis, nullptr) << c.what;
      const std::string answered = diagnosis->dynamicDescription()->str();
      EXPECT_EQ(answered.substr(0, answered.find(" ,DLResult: ")), c.message) << c.what;
      EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x100F0003u) << c.what;
    }
    // Starts with a state that none of the cases expects, so a call that leaves the variable alone
    // makes the comparison fail.
    OsciStateEnum after = OSCI_STATE_UNCONFIGURED;
    instance->getInstOpstate(after);
    EXPECT_EQ(after, c.stateAfter) << c.what;
    const Answer back = read(address);
    ASSERT_EQ(back.result, dl::DL_OK) << c.what;
    fbtypes::osciBufferFb record;
    ASSERT_EQ(NodeScopesBuffer::extractFlatbufferData(flatbuffers::GetRoot<fbtypes::BufferCfg>(back.value.getData()),
                                                      record),
              OSCI_OK)
        << c.what;
    // Read through the client after each write, refused ones included, so both a lost and an
    // unwanted change are caught.
    EXPECT_EQ(record.recordingTime.value, c.time) << c.what;
    EXPECT_EQ(record.bufferType, c.type) << c.what;
  }
}

// The two one-number nodes answer plain scalars of their own types: the
// operating state as the state table's number in 32 bits, a new instance's
// record counter 0.
TEST_F(NodesTest, OpstateAndRecordCounterAnswerScalarsOfTheirTypes) {
  ASSERT_EQ(start(), 0u);
  Variant name;
  name.setValue(std::string("scope1"));
  ASSERT_EQ(create("oscilloscope/instances", name).result, dl::DL_OK);
  const std::string scope = "oscilloscope/instances/scope1";
  const Answer counter = read(scope + "/recordcounter");
  ASSERT_EQ(counter.result, dl::DL_OK);
  // The type is checked before the value, because a client has to pick the getter that fits it.
  EXPECT_EQ(counter.value.getType(), dl::VariantType::UINT32);
  EXPECT_EQ(counter.value.getUint32(), 0u);
  const Answer opstate = read(scope + "/state/opstate");
  ASSERT_EQ(opstate.result, dl::DL_OK);
  EXPECT_EQ(opstate.value.getType(), dl::VariantType::INT32);
  const Answer state = read(scope + "/state");
  ASSERT_EQ(state.result, dl::DL_OK);
  // The state table and the one-number node are two ways to the same state, and both have to give
  // the same number.
  EXPECT_EQ(opstate.value.getInt32(),
            flatbuffers::GetRoot<fbtypes::OscilloscopeState>(state.value.getData())->opState());
}

// An instance that gives no configuration: the all-signals read names it
// with the configuration's own detail code and changes nothing.
TEST(AllSignalsNodeTest, AnInstanceWithoutConfigurationIsAnInvalidHandle) {
  // A regular instance except for one method, which hands out no configuration. The pointer is
  // reset as well as the error returned, so a value the caller had in it before cannot be used by
  // mistake.
  struct NoConfigInstance : OsciInstance {
    using OsciInstance::OsciInstance;
    OsciResult getInstCfgIf(std::shared_ptr<IOsciConfig>& out) override {
      out.reset();
      return ERR_OSCI_NULLPTR;
    }
  };
  // An instance manager with a single entry named "bare". The lookup is the part this test needs;
  // creating, deleting and asking for properties just fail.
  struct OneInstance : IOsciInstancesMng {
    std::shared_ptr<IOsciInstance> only;
    std::vector<std::string> getInstances() override { return {"bare"}; }
    OsciResult createInstance(std::string) override { return ERR_OSCI_FAILED; }
    OsciResult deleteInstance(std::string) override { return ERR_OSCI_FAILED; }
    OsciResult getInstanceProp(std::string&, fbtypes::osciInstanceFb&) override { return ERR_OSCI_FAILED; }
    OsciResult getInstanceIf(std::string name, std::shared_ptr<IOsciInstance>& out) override {
      // Another name gives the error for an unknown instance, which the "ghost" read below uses to
      // tell that case from a missing configuration.
      if (name != "bare") return ERR_INSTANCE_NOT_EXIST;
      out = only;
      return OSCI_OK;
    }
    void updateInstMngState() override {}
    void stopAllInstance() override {}
  };
  auto instances = std::make_shared<OneInstance>();
  instances->only = std::make_shared<NoConfigInstance>("bare", std::make_shared<OsciChannelPool>(nullptr));
  ProviderMgr provider;
  // The provider manager gets no component, only the instances. The node is called directly,
  // without a broker or a provider in between.
  provider.init(nullptr, instances);
  NodeScopesAllSignals node(&provider);
  // capture() fits because the node answers within onRead, before the call returns.
  const Answer bare = capture([&](const ResponseCallback& cb) {
    node.onRead("oscilloscope/instances/bare/rec-values/allsignals", nullptr, cb);
  });
  EXPECT_EQ(bare.result, dl::DL_INVALID_HANDLE);
  const dl::Diagnosis* diagnosis = diagnosisOf(bare.value);
  ASSERT_NE(diagnosis, nullptr);
  EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x100F0003u);
  EXPECT_EQ(diagnosis->detailedDiagnosisCode(), 0x0C310003u);
  ASSERT_NE(diagnosis->dynamicDescription(), nullptr);
  // The name and "configIf" stand together without a space, and the text is compared exactly so.
  EXPECT_EQ(diagnosis->dynamicDescription()->str(), "bareconfigIf: not found  ,DLResult: DL_INVALID_HANDLE");
  const Answer ghost = capture([&](const ResponseCallback& cb) {
    node.onRead("oscilloscope/instances/ghost/rec-values/allsignals", nullptr, cb);
  });
  EXPECT_EQ(ghost.result, dl::DL_INVALID_HANDLE);
  ASSERT_NE(diagnosisOf(ghost.value), nullptr);
  // An unknown instance gives the same result as a missing configuration but another detail code,
  // 0x0C310413 instead of 0x0C310003. A client can tell the two apart only by that code or the
  // text.
  EXPECT_EQ(diagnosisOf(ghost.value)->detailedDiagnosisCode(), 0x0C310413u);
  EXPECT_EQ(diagnosisOf(ghost.value)->dynamicDescription()->str(), "ghost: not found  ,DLResult: DL_INVALID_HANDLE");
}

}  // namespace
