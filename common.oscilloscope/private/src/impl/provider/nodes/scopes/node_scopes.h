/*
 * Declares one handler class per kind of node, all derived from NodeScopesBase, and the helpers
 * they share for flatbuffer tables. A written table passes verifyTable and extractFlatbufferData
 * and ends as a plain record; a read goes the other way, from the record through
 * generateFlatbufferData inside answerTable. These converters are static, so that the class of an
 * outer table can call those of the tables nested in it without having a node object. The OSCI_ON
 * macros in a class body show which requests the class answers itself.
 */
#pragma once
// The node classes of the instances, their configuration, commands, state
// and recorded values. Every handler runs on the provider's thread.

#include <string>

#include "buffer_cfg_generated.h"
#include "channel_cfg_generated.h"
#include "comm/osci/osci_types.h"
#include "diagram_cfg_generated.h"
#include "oscilloscope_cfg_generated.h"
#include "oscilloscope_diagnosis_generated.h"
#include "oscilloscope_rec_generated.h"
#include "oscilloscope_state_generated.h"
#include "provider/nodes/node_base.h"
#include "rec_allsignals_generated.h"
#include "rec_channel_generated.h"
#include "rec_slice_generated.h"
#include "time_generated.h"
#include "trigger_cfg_generated.h"
#include "view_channel_generated.h"

namespace comm::osci {

// Returned by the converters when a required field is absent. It is kept apart from
// ERR_OSCI_TEXT_REFUSED because the channel node answers the two differently: a type mismatch for
// this one, DL_FAILED for the other.
inline constexpr OsciResult ERR_OSCI_EXTRACT = static_cast<OsciResult>(0xF0000503);
// A table with a text that is no UTF-8: answered as a refused setting, not
// as a broken table.
inline constexpr OsciResult ERR_OSCI_TEXT_REFUSED = ERR_OSCI_FAILED;

namespace dl = comm::datalayer;
using Variant = comm::datalayer::Variant;

// Whether a table holds a field (generated tables hide their base).
template <typename T>
bool hasField(const T* table, flatbuffers::voffset_t field) {
  // The getter of a scalar returns the schema default when the field is absent, so it cannot tell
  // "not sent" from "sent with the default value". CheckField looks the field up in the table
  // itself. A writer that leaves out defaults therefore produces a table in which this returns
  // false for such a field.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// Verifies a written value as a buffer whose root is T.
template <typename T>
bool verifyTable(const Variant* data) {
  // Must succeed before GetRoot is used on the same data, because the accessors follow offsets
  // inside the buffer without checking them. Null, another variant type and fewer than 12 bytes
  // are turned away before the verifier runs.
  if (data == nullptr || data->getType() != dl::VariantType::FLATBUFFERS || data->getSize() < 12) return false;
  // The null identifier means that no file identifier is demanded of the buffer. The result is
  // judged by its sign: a code with the top bit set, such as 0x80000001, becomes negative as
  // int32_t and counts as a failure, while zero and positive codes pass.
  return static_cast<int32_t>(data->verifyFlatbuffers([](flatbuffers::Verifier& verifier) { return verifier.VerifyBuffer<T>(nullptr); })) >= 0;
}

// Builds an answer table in a fresh 1024-byte builder that writes defaults.
template <typename Generate>
void answerTable(const ResponseCallback& callback, Generate generate) {
  // Declared before the Variant and so destroyed after it: the bytes behind GetBufferPointer stay
  // valid until the callback has returned. 1024 is only the starting size, as the builder grows
  // when a table needs more.
  flatbuffers::FlatBufferBuilder builder(1024);
  // Without this, a scalar equal to its schema default would be left out of the answer. A client
  // that reads a table and writes it back unchanged would then fail the hasField checks of the
  // extractors.
  builder.ForceDefaults(true);
  builder.Finish(generate(builder));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(dl::DL_OK, &value);
}

// The request operations a node serves itself; the others answer as the
// base does.
#define OSCI_ON_CREATE \
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
// The override in these macros makes the compiler reject a handler whose signature no longer
// matches the base, instead of silently adding a function that is not called.
#define OSCI_ON_REMOVE void onRemove(const std::string& address, const ResponseCallback& callback) override;
#define OSCI_ON_BROWSE void onBrowse(const std::string& address, const ResponseCallback& callback) override;
#define OSCI_ON_READ \
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
#define OSCI_ON_WRITE \
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
#define OSCI_ON_METADATA void onMetadata(const std::string& address, const ResponseCallback& callback) override;

// Answers for the collection as well as for a single instance, and tells them apart by the
// address. Its values are plain strings, hence no table converters.
class NodeScopes : public NodeScopesBase {
 public:
  explicit NodeScopes(ProviderMgr* mgr);
  OSCI_ON_CREATE
  OSCI_ON_REMOVE
  OSCI_ON_BROWSE
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_TEXTS
};

// Offers read but no write. A time reaches the configuration as a part of a larger table, such as
// the buffer table, whose converters call the two below.
class NodeScopesTime : public NodeScopesBase {
 public:
  explicit NodeScopesTime(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::Time> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                    const fbtypes::osciTimeFb& record);
  // The extractors share one contract: the record may be partly filled when the result is not
  // OSCI_OK, so a caller uses it only after success.
  static OsciResult extractFlatbufferData(const fbtypes::Time* table, fbtypes::osciTimeFb& record);
};

// Its table holds two nested time tables, converted by NodeScopesTime; a change to the time
// converters therefore also changes what a buffer write accepts.
class NodeScopesBuffer : public NodeScopesBase {
 public:
  explicit NodeScopesBuffer(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_WRITE
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::BufferCfg> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                         const fbtypes::osciBufferFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::BufferCfg* table, fbtypes::osciBufferFb& record);
};

// Readable and writable like the buffer, but it declares no table converters.
class NodeScopesSignalType : public NodeScopesBase {
 public:
  explicit NodeScopesSignalType(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_WRITE
  OSCI_ON_METADATA
  OSCI_NODE_TEXTS
};

// Written as one whole table: there is no create or remove here, so these requests get the answer
// of the base.
class NodeScopesTrigger : public NodeScopesBase {
 public:
  explicit NodeScopesTrigger(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_WRITE
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::TriggerCfg> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                          const fbtypes::osciTriggerFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::TriggerCfg* table, fbtypes::osciTriggerFb& record);
};

// Declares all six request handlers, since channels can be listed, added, changed and removed one
// by one. The collection and a single channel share this class.
class NodeScopesChannels : public NodeScopesBase {
 public:
  explicit NodeScopesChannels(ProviderMgr* mgr);
  OSCI_ON_CREATE
  OSCI_ON_REMOVE
  OSCI_ON_BROWSE
  OSCI_ON_READ
  OSCI_ON_WRITE
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::ChannelCfg> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                          const fbtypes::osciChannelFb& record);
  // Can return ERR_OSCI_TEXT_REFUSED besides ERR_OSCI_EXTRACT, so a caller that answers them
  // differently has to test for both.
  static OsciResult extractFlatbufferData(const fbtypes::ChannelCfg* table, fbtypes::osciChannelFb& record);
};

// Its converters also serve NodeScopesDiagram, which runs them once for each view of a diagram.
class NodeScopesDiagramView : public NodeScopesBase {
 public:
  explicit NodeScopesDiagramView(ProviderMgr* mgr);
  OSCI_ON_CREATE
  OSCI_ON_REMOVE
  OSCI_ON_BROWSE
  OSCI_ON_READ
  OSCI_ON_WRITE
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::ViewChannel> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                           const fbtypes::osciViewChnnFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::ViewChannel* table, fbtypes::osciViewChnnFb& record);
};

// Create and read deal in the diagram's name as a string. The table converters below are not used
// by these handlers; they turn a whole diagram with its views into a table and back.
class NodeScopesDiagram : public NodeScopesBase {
 public:
  explicit NodeScopesDiagram(ProviderMgr* mgr);
  OSCI_ON_CREATE
  OSCI_ON_REMOVE
  OSCI_ON_BROWSE
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::DiagramCfg> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                          const fbtypes::osciDiagramFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::DiagramCfg* table, fbtypes::osciDiagramFb& record);
};

// Declares read and metadata only, so a write of the whole configuration is answered by the base.
class NodeScopesConfig : public NodeScopesBase {
 public:
  explicit NodeScopesConfig(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::OscilloscopeCfg> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                               const fbtypes::osciConfigFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::OscilloscopeCfg* table, fbtypes::osciConfigFb& record);
};

// The command nodes: a create is the command; nothing is read back.
#define OSCI_CMD_CLASS(Name)                                                                                   \
  class Name : public NodeScopesBase {                                                                         \
   public:                                                                                                     \
    explicit Name(ProviderMgr* mgr);                                                                           \
    OSCI_ON_CREATE                                                                                             \
    OSCI_ON_METADATA                                                                                           \
    OSCI_NODE_TEXTS                                                                                            \
  };
// The six classes differ only in name here; what a command does lies in its own onCreate. A
// handler added to the macro has to be defined for all six, or the program does not link.
OSCI_CMD_CLASS(NodeScopesCmdStart)
OSCI_CMD_CLASS(NodeScopesCmdTrigger)
OSCI_CMD_CLASS(NodeScopesCmdStop)
OSCI_CMD_CLASS(NodeScopesCmdReset)
OSCI_CMD_CLASS(NodeScopesCmdDisable)
OSCI_CMD_CLASS(NodeScopesCmdRecovery)
#undef OSCI_CMD_CLASS

class NodeScopesDiagnosis : public NodeScopesBase {
 public:
  explicit NodeScopesDiagnosis(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::OscilloscopeDiagnosis> generateFlatbufferData(
      flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciDiagnosisFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::OscilloscopeDiagnosis* table, fbtypes::osciDiagnosisFb& record);
};

// Holds two extractors, one for the state table and one for a diagnosis table.
class NodeScopesState : public NodeScopesBase {
 public:
  explicit NodeScopesState(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::OscilloscopeState> generateFlatbufferData(
      flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciStateFsmFb& record);
  static OsciResult extractFlatbufferData(const fbtypes::OscilloscopeState* table, fbtypes::osciStateFsmFb& record);
  // Takes the same table and record types as NodeScopesDiagnosis::extractFlatbufferData, so a
  // change to the diagnosis record concerns both functions.
  static OsciResult extractFlatbufferDataDiagnosis(const fbtypes::OscilloscopeDiagnosis* table,
                                                   fbtypes::osciDiagnosisFb& record);
};

class NodeScopesOpstate : public NodeScopesBase {
 public:
  explicit NodeScopesOpstate(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_TEXTS
};

class NodeScopesRecCounter : public NodeScopesBase {
 public:
  explicit NodeScopesRecCounter(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_TEXTS
};

// Has a generator but no extractor, as do the other classes of recorded values below: recorded
// data is sent out and not taken in.
class NodeScopesOsciRecValues : public NodeScopesBase {
 public:
  explicit NodeScopesOsciRecValues(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::OscilloscopeRec> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                               const fbtypes::osciRecFb& record);
};

class NodeScopesRecSlice : public NodeScopesBase {
 public:
  explicit NodeScopesRecSlice(ProviderMgr* mgr);
  OSCI_ON_BROWSE
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::RecSlice> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                        const fbtypes::osciRecSliceFb& record);
  // Builds a single value table. A FlatBufferBuilder cannot start a table while another is open,
  // so the values must be finished before the table that refers to them is begun.
  static flatbuffers::Offset<fbtypes::RecValue> generateFlatbufferRecValue(flatbuffers::FlatBufferBuilder& builder,
                                                                            const fbtypes::osciRecValFb& record);
};

class NodeScopesRecChannels : public NodeScopesBase {
 public:
  explicit NodeScopesRecChannels(ProviderMgr* mgr);
  OSCI_ON_BROWSE
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::RecChannel> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                          const fbtypes::osciRecChannelFb& record);
};

// Declares no browse, unlike the slices and the recorded channels.
class NodeScopesAllSignals : public NodeScopesBase {
 public:
  explicit NodeScopesAllSignals(ProviderMgr* mgr);
  OSCI_ON_READ
  OSCI_ON_METADATA
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  static flatbuffers::Offset<fbtypes::RecAllSignals> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                             const fbtypes::osciRecAllSignalsFb& record);
};


}  // namespace comm::osci
