/*
 * Lets extensions add their own configuration parts to axes, kinematics and the system without the
 * kernel knowing the part types. An extension registers a creator, a validator and its persistence
 * functions and gets a handle. When an owner's configuration is created, the registered creators
 * supply the parts, and the handle later finds the extension's part in it. Writing a node takes
 * two calls in order, building the sub-tables and then adding their offsets to the main table;
 * reading uses one extract call. All of this depends on the registration table, which a shared
 * mutex protects.
 */
#pragma once
// Where extensions register the configuration parts they attach to the
// system, axes and kinematics, and how those parts are persisted: as
// FlatBuffers sub-tables of a node's table (tree style) or through load and
// save functions called in the load and save phases.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace motion::core::cfg {

// Success is not zero, so a result must be compared with this constant; testing it as a boolean
// would take success for an error.
inline constexpr MotionResult EXT_CFG_OK = 0x00600000u;
inline constexpr MotionResult EXT_CFG_UNREGISTERED = 0xF0600007u;
inline constexpr MotionResult EXT_CFG_INVALID_PERSISTENCE_DATA = 0xF060000Du;

using BackupRestoreResult = std::uint32_t;
using DlResult = comm::datalayer::DlResult;
using Variant = comm::datalayer::Variant;
using ReplyFct = std::function<void(DlResult, const Variant*)>;

using ObjCfgCreatorFct = std::function<std::unique_ptr<IExtCfgBase>(IObj*)>;
using ObjCfgValidatorFct = std::function<bool(IObj*, IExtCfgBase*, dia::IDia*)>;
using SysCfgCreatorFct = std::function<std::unique_ptr<IExtCfgBase>(ISystem*)>;
using SysCfgValidatorFct = std::function<bool(ISystem*, IExtCfgBase*, dia::IDia*)>;

using BuildFct = std::function<DlResult(const std::string& address, const std::string& pattern,
                                        flatbuffers::FlatBufferBuilder& builder, const void* data,
                                        flatbuffers::Offset<void>& offset, const IExtCfgBase* part,
                                        const ReplyFct& reply)>;
using AddFct = std::function<DlResult(void* tableBuilder, flatbuffers::Offset<void> offset)>;
using ExtractFct = std::function<DlResult(const std::string& address, const std::string& pattern, const void* table,
                                          IExtCfgBase* part, const ReplyFct& reply)>;
using SysLoadSaveFct = std::function<BackupRestoreResult(IExtCfgBase* part, ISystem& system, dia::IDia& dia,
                                                         const Variant& persistenceParam)>;
using ObjLoadSaveFct =
    std::function<BackupRestoreResult(IExtCfgBase* part, IObj& obj, dia::IDia& dia, const Variant& persistenceParam)>;

// Ties a finished sub-table to the registration whose add function must place it. A FlatBuffers
// offset has meaning only in the builder that produced it.
struct ExtCfgOffset {
  // Handles count within one owner kind, so handle 0 of the axes and handle 0 of the system are
  // different registrations.
  std::uint64_t handle = 0;
  flatbuffers::Offset<void> offset;
};

// Carries the result of the build step to the add step. The kind is stored once for the whole
// list, because the handles cannot be resolved without it.
struct ExtCfgOffsets {
  ObjectType kind = ObjectType::Undefined;
  std::vector<ExtCfgOffset> offsets;
};

// A part, exclusively owned, and a copy of its validator (none in an empty
// slot).
struct ExtCfgPart {
  std::unique_ptr<IExtCfgBase> part;
  // The two validator types differ in their first argument, object or system. Holding a copy lets
  // a part be validated without looking up its registration again.
  std::variant<std::monostate, ObjCfgValidatorFct, SysCfgValidatorFct> validator;
};

// One owner's parts, slot i belonging to handle i.
class ExtCfg : public IExtCfg {
 public:
  using Part = ExtCfgPart;

  // Parts are move-only through their unique_ptr, so the caller has to move the vector in and
  // gives up ownership of everything in it.
  explicit ExtCfg(std::vector<Part> parts);
  ~ExtCfg() override;
  ExtCfg(const ExtCfg&) = delete;
  bool getDirtyFlag() const override;
  void clearDirtyFlag() override;
  // The object keeps ownership; the pointer must not be deleted or used after this configuration
  // is gone.
  IExtCfgBase* get(std::uint64_t handle) override;
  const IExtCfgBase* get(std::uint64_t handle) const override;
  // The overload has to fit the owner, because an object validator cannot be called with a system,
  // nor the reverse.
  bool validate(IObj* obj, dia::IDia* dia) override;
  bool validate(ISystem* system, dia::IDia* dia) override;
  // Takes the interface type, so an owner can assign without knowing the concrete class. The
  // unique_ptr members cannot be copied, so contents have to be carried over part by part.
  IExtCfg& operator=(const IExtCfg& other) override;

 private:
  // The index is the handle, so slots must not be erased or reordered; a slot without a part stays
  // in place empty.
  std::vector<Part> m_parts;
};

class IExtCfgMgr {
 public:
  virtual ~IExtCfgMgr() = default;
  // Tree style for objects. The build, add and extract functions belong together: the offset
  // returned by the first is the input of the second, and the last reads back what they wrote.
  virtual std::uint64_t registerCfgCreator(ObjectType type, const ObjCfgCreatorFct& creator,
                                           const ObjCfgValidatorFct& validator, const std::string& pattern,
                                           const BuildFct& build, const AddFct& add, const ExtractFct& extract) = 0;
  // Needs no ObjectType, since the creator and validator signatures already fix the owner as the
  // system.
  virtual std::uint64_t registerCfgCreator(const SysCfgCreatorFct& creator, const SysCfgValidatorFct& validator,
                                           const std::string& pattern, const BuildFct& build, const AddFct& add,
                                           const ExtractFct& extract) = 0;
  // The load and save style has no address pattern, because these functions run in the load and
  // save phases and not on access to a node.
  virtual std::uint64_t registerCfgCreator(ObjectType type, const ObjCfgCreatorFct& creator,
                                           const ObjCfgValidatorFct& validator, const ObjLoadSaveFct& load,
                                           const ObjLoadSaveFct& save) = 0;
  virtual std::uint64_t registerCfgCreator(const SysCfgCreatorFct& creator, const SysCfgValidatorFct& validator,
                                           const SysLoadSaveFct& load, const SysLoadSaveFct& save) = 0;
  virtual std::unique_ptr<IExtCfg> createExtCfg(IObj* obj) = 0;
  virtual std::unique_ptr<IExtCfg> createExtCfg(ISystem* system) = 0;
  // Must run before the main table is started, as FlatBuffers does not allow a table to be built
  // inside another one. The offsets collected here are then passed on to addSubFBSToMainFBS.
  virtual DlResult buildSubFBSFromCfg(const std::string& address, const std::string& pattern,
                                      flatbuffers::FlatBufferBuilder& builder, const void* data,
                                      ExtCfgOffsets& offsets, const IExtCfg* extCfg, const ReplyFct& reply) const = 0;
  // Call between the start and the finish of the main table. The void pointer hides the table
  // type, so it must point to the generated builder that the registered add functions expect.
  virtual DlResult addSubFBSToMainFBS(void* tableBuilder, const ExtCfgOffsets& offsets) const = 0;
  // Counterpart of the build and add steps: the parts in extCfg are filled from the table, so the
  // configuration must have been created beforehand.
  virtual DlResult extractSubFBS(const std::string& address, const std::string& pattern, const void* data,
                                 IExtCfg* extCfg, const ReplyFct& reply) const = 0;
  virtual BackupRestoreResult loadSys(ISystem& system, dia::IDia& dia, const Variant& persistenceParam) const = 0;
  virtual BackupRestoreResult saveSys(ISystem& system, dia::IDia& dia, const Variant& persistenceParam) const = 0;
  virtual BackupRestoreResult loadObj(IObj& obj, dia::IDia& dia, const Variant& persistenceParam) const = 0;
  virtual BackupRestoreResult saveObj(IObj& obj, dia::IDia& dia, const Variant& persistenceParam) const = 0;
  // Packs path, id and phase into the one Variant that the load and save functions receive;
  // extractPersistenceData takes it apart again.
  virtual Variant createPersistenceData(const char* configurationPath, const char* id, const char* phase) const = 0;
  virtual MotionResult extractPersistenceData(const Variant& data, std::string& configurationPath, std::string& id,
                                              std::string& phase) const = 0;
  // The type is needed beside the handle because handles repeat between kinds; the overload
  // without a type is for system registrations.
  virtual bool unregisterCfgCreator(ObjectType type, std::uint64_t handle) = 0;
  virtual bool unregisterCfgCreator(std::uint64_t handle) = 0;
};

class ExtCfgMgr : public IExtCfgMgr {
 public:
  ExtCfgMgr() = default;
  ~ExtCfgMgr() override;

  std::uint64_t registerCfgCreator(ObjectType type, const ObjCfgCreatorFct& creator,
                                   const ObjCfgValidatorFct& validator, const std::string& pattern,
                                   const BuildFct& build, const AddFct& add, const ExtractFct& extract) override;
  std::uint64_t registerCfgCreator(const SysCfgCreatorFct& creator, const SysCfgValidatorFct& validator,
                                   const std::string& pattern, const BuildFct& build, const AddFct& add,
                                   const ExtractFct& extract) override;
  std::uint64_t registerCfgCreator(ObjectType type, const ObjCfgCreatorFct& creator,
                                   const ObjCfgValidatorFct& validator, const ObjLoadSaveFct& load,
                                   const ObjLoadSaveFct& save) override;
  std::uint64_t registerCfgCreator(const SysCfgCreatorFct& creator, const SysCfgValidatorFct& validator,
                                   const SysLoadSaveFct& load, const SysLoadSaveFct& save) override;
  std::unique_ptr<IExtCfg> createExtCfg(IObj* obj) override;
  std::unique_ptr<IExtCfg> createExtCfg(ISystem* system) override;
  DlResult buildSubFBSFromCfg(const std::string& address, const std::string& pattern,
                              flatbuffers::FlatBufferBuilder& builder, const void* data, ExtCfgOffsets& offsets,
                              const IExtCfg* extCfg, const ReplyFct& reply) const override;
  DlResult addSubFBSToMainFBS(void* tableBuilder, const ExtCfgOffsets& offsets) const override;
  DlResult extractSubFBS(const std::string& address, const std::string& pattern, const void* data, IExtCfg* extCfg,
                         const ReplyFct& reply) const override;
  BackupRestoreResult loadSys(ISystem& system, dia::IDia& dia, const Variant& persistenceParam) const override;
  BackupRestoreResult saveSys(ISystem& system, dia::IDia& dia, const Variant& persistenceParam) const override;
  BackupRestoreResult loadObj(IObj& obj, dia::IDia& dia, const Variant& persistenceParam) const override;
  BackupRestoreResult saveObj(IObj& obj, dia::IDia& dia, const Variant& persistenceParam) const override;
  Variant createPersistenceData(const char* configurationPath, const char* id, const char* phase) const override;
  MotionResult extractPersistenceData(const Variant& data, std::string& configurationPath, std::string& id,
                                      std::string& phase) const override;
  bool unregisterCfgCreator(ObjectType type, std::uint64_t handle) override;
  bool unregisterCfgCreator(std::uint64_t handle) override;

  // Static, so the parameter can be packed without a manager instance at hand.
  static Variant createPersistenceDataS(const char* configurationPath, const char* id, const char* phase);
  static MotionResult extractPersistenceDataS(const Variant& data, std::string& configurationPath, std::string& id,
                                              std::string& phase);

 private:
  // Owner kind of a node address pattern: "motion/axs/" axes, "motion/kin/"
  // kinematics, anything else the system.
  [[gnu::visibility("hidden")]] static ObjectType kindOfPattern(const std::string& pattern);

  // Used for objects and the system alike, as none of these functions takes the owner as an
  // argument.
  struct ObjBlobData {
    std::string pattern;
    BuildFct build;
    AddFct add;
    ExtractFct extract;
  };
  // Separate from ObjLoadSave because the functions take a system and not an object; the active
  // variant alternative tells which call is possible.
  struct SysLoadSave {
    SysLoadSaveFct load;
    SysLoadSaveFct save;
  };
  struct ObjLoadSave {
    ObjLoadSaveFct load;
    ObjLoadSaveFct save;
  };
  // The three variants must agree: an object creator goes with an object validator and never with
  // SysLoadSave.
  struct RegisteredExtCfgFct {
    std::variant<ObjCfgCreatorFct, SysCfgCreatorFct> creator;
    std::variant<ObjCfgValidatorFct, SysCfgValidatorFct> validator;
    std::variant<ObjBlobData, SysLoadSave, ObjLoadSave> persistence;
    // Marks a withdrawn entry without erasing it. With handles 0, 1 and 2, erasing entry 1 would
    // move entry 2 to index 1 and make its handle wrong.
    bool registered = true;
  };

  [[gnu::visibility("hidden")]] std::uint64_t add(ObjectType kind, RegisteredExtCfgFct registration);
  [[gnu::visibility("hidden")]] bool unregister(ObjectType kind, std::uint64_t handle);
  // Shared by both createExtCfg overloads; kind decides which of the two owner pointers is the
  // relevant one.
  [[gnu::visibility("hidden")]] std::unique_ptr<IExtCfg> create(ObjectType kind, IObj* obj, ISystem* system);
  // One walk serves both directions; load chooses between the two functions of a registration.
  [[gnu::visibility("hidden")]] BackupRestoreResult loadSave(ObjectType kind, IExtCfg* extCfg, IObj* obj, ISystem* system, dia::IDia& dia,
                               const Variant& param, bool load) const;

  // Keyed by owner kind, with the handle as index into the vector.
  std::map<ObjectType, std::vector<RegisteredExtCfgFct>> m_registrations;
  // Registrations are serialised; the node and load/save walks read under
  // a shared lock so an extension cannot withdraw a function they call.
  mutable std::shared_mutex m_mutex;
};

}  // namespace motion::core::cfg

extern "C" {
// C linkage gives the functions unmangled names. This one delivers its result through the pointer,
// so the caller provides the Variant.
void createPersistenceData(const char* configurationPath, const char* id, const char* phase,
                           comm::datalayer::Variant* data);
// Still takes std::string references, so despite the C linkage its callers must be C++ code with
// the same string layout.
motion::core::MotionResult extractPersistenceData(const comm::datalayer::Variant* data, std::string& configurationPath,
                                                  std::string& id, std::string& phase);
}
