#include "motion/core/bundle_if/motion_sdk_if.h"

#include <memory>
#include <new>

#include "comm/datalayer/variant.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/debug_trace.h"

// Adapters: each owns its SDK object and implements the kernel's own
// interface by forwarding to it.

namespace motion::core::joint_trafo {

class SDKJointTrafoAdapter final : public IJointTrafo {
 public:
  SDKJointTrafoAdapter(std::string className, sdk::v1::JointTrafoCreateFn creator, sdk::v1::IJointTrafo* sdk)
      : m_className(std::move(className)), m_creator(std::move(creator)), m_sdk(sdk) {}
  ~SDKJointTrafoAdapter() override { delete m_sdk; }
  SDKJointTrafoAdapter(const SDKJointTrafoAdapter&) = delete;
  SDKJointTrafoAdapter& operator=(const SDKJointTrafoAdapter&) = delete;

  IJointTrafo* createNew() const override {
    sdk::v1::IJointTrafo* fresh = m_creator ? m_creator() : nullptr;
    if (fresh == nullptr) {
      return nullptr;
    }
    auto* adapter = new (std::nothrow) SDKJointTrafoAdapter(m_className, m_creator, fresh);
    if (adapter == nullptr) {
      delete fresh;
    }
    return adapter;
  }
  const char* getID() const override { return m_className.c_str(); }
  std::int32_t getType() const override { return 0; }
  JntTrafoResult init(const ParamValues& params) override { return m_sdk->init(params); }
  JntTrafoResult cmdInit(const double* jointPositions, const std::vector<CmdInitAddInfo>& addInfo,
                         CmdLocalData& local) override {
    return m_sdk->cmdInit(jointPositions, addInfo, local);
  }
  JntTrafoResult bwdTrafo(const cmd::KinPose& cart, cmd::KinPose& joints, CmdLocalData& local,
                          const cmd::AxisInfo* info) const override {
    return m_sdk->bwdTrafo(cart, joints, local, info);
  }
  JntTrafoResult fwdTrafo(const cmd::KinPose& joints, cmd::KinPose& cart, CmdLocalData& local) const override {
    return m_sdk->fwdTrafo(joints, cart, local);
  }
  const CapabilityMap& getCapabilities() const override { return m_sdk->getCapabilities(); }
  JntTrafoType getJointTrafoType() const override { return m_sdk->getJointTrafoType(); }
  const TrafoDescription& getTrafoDescription() const override { return m_sdk->getTrafoDescription(); }
  const CfgAllParamDescription& getParameterDescription() const override { return m_sdk->getParameterDescription(); }
  JntTrafoResult validateCfg(const ParamValues& params, IDiagCollector& diag) const override {
    return m_sdk->validateCfg(params, diag);
  }
  JntTrafoResult getJointsFwd(const cmd::KinPose& joints, cmd::PoseT* poses, std::uint64_t chains,
                              std::uint64_t posesPerChain) const override {
    return m_sdk->getJointsFwd(joints, poses, chains, posesPerChain);
  }

 private:
  std::string m_className;
  sdk::v1::JointTrafoCreateFn m_creator;
  sdk::v1::IJointTrafo* m_sdk;
};

}  // namespace motion::core::joint_trafo

namespace motion::core::job {

class SDKJobObjectAdapter final : public IJobObject {
 public:
  SDKJobObjectAdapter(std::string className, sdk::v1::JobObjectCreateFn creator, sdk::v1::IJobObject* sdk)
      : m_className(std::move(className)), m_creator(std::move(creator)), m_sdk(sdk) {}
  ~SDKJobObjectAdapter() override { delete m_sdk; }
  SDKJobObjectAdapter(const SDKJobObjectAdapter&) = delete;
  SDKJobObjectAdapter& operator=(const SDKJobObjectAdapter&) = delete;

  IJobObject* createNew() const override {
    sdk::v1::IJobObject* fresh = m_creator ? m_creator() : nullptr;
    if (fresh == nullptr) {
      return nullptr;
    }
    auto* adapter = new (std::nothrow) SDKJobObjectAdapter(m_className, m_creator, fresh);
    if (adapter == nullptr) {
      delete fresh;
    }
    return adapter;
  }
  const char* getID() const override { return m_className.c_str(); }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override {
    return m_sdk->addJobsToJoblist(list, type);
  }
  MotionResult registerOutputs(IJobDataHandler* handler) override { return m_sdk->registerOutputs(handler); }
  MotionResult registerInputs(IJobDataHandler* handler) override { return m_sdk->registerInputs(handler); }
  MotionResult setJobData(const IContainer* data) override { return m_sdk->setJobData(data); }
  MotionResult checkParameter(const IContainer* data, dia::IDia* dia) const override {
    return m_sdk->checkParameter(data, dia);
  }
  std::string getJobString() const override { return m_sdk->getJobString(); }
  const IContainer* getJobData() const override { return m_sdk->getJobData(); }
  bool copyToInsertCmd() const override { return m_sdk->copyToInsertCmd(); }
  MotionResult copyOutputs(IJobObject* other) const override {
    // Another class than ours has no SDK object we could hand over.
    auto* peer = dynamic_cast<SDKJobObjectAdapter*>(other);
    if (peer == nullptr || peer->m_className != m_className) {
      return JOB_E_NULL;
    }
    return m_sdk->copyOutputs(peer->m_sdk);
  }
  MotionResult setCmdOptMetaInfo(OptMetaInfo info) override {
    m_metaInfo = info;
    return 0;
  }
  OptMetaInfo getCmdOptMetaInfo() const override { return m_metaInfo; }

 private:
  std::string m_className;
  sdk::v1::JobObjectCreateFn m_creator;
  sdk::v1::IJobObject* m_sdk;
  OptMetaInfo m_metaInfo = OPT_META_PERM_FIRST_CMD;
};

}  // namespace motion::core::job

namespace motion::core::cmd {

class SDKGenericCmdOptionAdapter final : public GenericCmdOption {
 public:
  explicit SDKGenericCmdOptionAdapter(sdk::v1::IGenericCmdOption* sdk) : m_sdk(sdk) {}
  ~SDKGenericCmdOptionAdapter() override { delete m_sdk; }
  SDKGenericCmdOptionAdapter(const SDKGenericCmdOptionAdapter&) = delete;
  SDKGenericCmdOptionAdapter& operator=(const SDKGenericCmdOptionAdapter&) = delete;

  CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const override {
    return m_sdk->getDuration(perm, duration);
  }
  CmdResult prepareStackableCmdOption(IObj* obj, const ICmdOptHandler* handler, IContainer*& data,
                                      CmdOptPermType& perm, const dia::CmdSourceInfo& source) const override {
    return m_sdk->prepareStackableCmdOption(obj, handler, data, perm, source);
  }
  CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) override {
    return m_sdk->setParameter(data, &factory, &obj, &dia);
  }
  CmdResult getParameter(const IContainer*& data) override { return m_sdk->getParameter(data); }
  std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const override { return m_sdk->createJobs(factory); }
  IContainer* getEternalContainer(IObj*) override { return m_sdk->getEternalContainer(); }
  std::uint32_t getCmdOptExitStrategy() override { return m_sdk->getCmdOptExitStrategy(); }

 private:
  sdk::v1::IGenericCmdOption* m_sdk;
};

template <ObjectType T>
class SDKAdditionalCmdBasicAdapter final : public CmdGeneric<T> {
 public:
  SDKAdditionalCmdBasicAdapter(std::string name, IObjFactory* factory, sdk::v1::IAdditionalCmdBasic* sdk)
      : CmdGeneric<T>(std::move(name)), m_objFactory(factory), m_sdk(sdk) {}
  ~SDKAdditionalCmdBasicAdapter() override { delete m_sdk; }
  SDKAdditionalCmdBasicAdapter(const SDKAdditionalCmdBasicAdapter&) = delete;
  SDKAdditionalCmdBasicAdapter& operator=(const SDKAdditionalCmdBasicAdapter&) = delete;

  CmdResult onSetCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj* obj, bool) override {
    return m_sdk->onSetCmdValues(data, obj);
  }
  CmdResult onAdditionalExecute() override { return m_sdk->onAdditionalExecute(); }
  CmdResult onCmdActivate() override { return m_sdk->onCmdActivate(); }
  CmdResult onCmdExit() override { return m_sdk->onCmdExit(); }
  // An SDK additional command always runs in additional-command slot 3.
  std::uint32_t onGetAddCmdSlotID() const override { return 3; }
  std::int32_t onGetPlcOpenCmdType() const override { return T == ObjectType::Axis ? 43 : 4109; }

 private:
  IObjFactory* m_objFactory;
  sdk::v1::IAdditionalCmdBasic* m_sdk;
};

}  // namespace motion::core::cmd

namespace motion::core::cfg {

class SdkSysCfgAdapter final : public IExtCfgBase {
 public:
  explicit SdkSysCfgAdapter(sdk::v1::ISysCfg* sdk) : m_sdk(sdk) {}
  ~SdkSysCfgAdapter() override { delete m_sdk; }
  SdkSysCfgAdapter(const SdkSysCfgAdapter&) = delete;
  bool getDirtyFlag() const override { return m_sdk->getDirtyFlag(); }
  void clearDirtyFlag() override { m_sdk->clearDirtyFlag(); }
  // The SDK part keeps its own state; nothing to take over.
  IExtCfgBase& operator=(const IExtCfgBase&) override { return *this; }
  sdk::v1::ISysCfg* sdk() const { return m_sdk; }

 private:
  sdk::v1::ISysCfg* m_sdk;
};

}  // namespace motion::core::cfg

namespace motion::core {

namespace {

bool emptyName(const char* name) { return name == nullptr || name[0] == '\0'; }

template <ObjectType T>
cmd::CmdResult registerCmdOf(cmd::IGenericCmdFactory& factory, const cmd::CmdTypeID& type,
                             const sdk::v1::AdditionalCmdCreateFn& creator,
                             const sdk::v1::AdditionalCmdMarshallingFn& marshalling, const std::string& schemaFile,
                             const std::string& description, const std::string& descriptionUrl) {
  const std::string name = type.name;
  auto cmdCreator = [creator, name](IObjFactory& objFactory, bool, cmd::CmdGeneric<T>*& out,
                                    std::string& message) -> cmd::CmdResult {
    out = nullptr;
    message.clear();
    if (!creator) {
      message = "Supplied sdkImpl create callback is empty!";
      return SDK_CMD_CREATE_FAILED;
    }
    sdk::v1::IAdditionalCmdBasic* sdk = creator();
    if (sdk == nullptr) {
      message = "Supplied sdkImpl create callback returns nullptr!";
      return SDK_CMD_CREATE_FAILED;
    }
    out = new (std::nothrow) cmd::SDKAdditionalCmdBasicAdapter<T>(name, &objFactory, sdk);
    if (out == nullptr) {
      delete sdk;
      message = "Out of memory";
      return SDK_CMD_CREATE_FAILED;
    }
    return SDK_CMD_OK;
  };
  auto cmdMarshalling = [marshalling](const comm::datalayer::Variant* value, cmd::IContainer*& out,
                                      bool& flag) -> cmd::CmdResult {
    flag = false;
    if (!marshalling) {
      return SDK_CMD_NO_SCHEMA;
    }
    return marshalling(value, out);
  };
  return factory.registerCmd(type, std::function<cmd::CmdResult(IObjFactory&, bool, cmd::CmdGeneric<T>*&,
                                                                  std::string&)>(cmdCreator),
                             cmdMarshalling, cmd::IGenericCmdFactory::CmdRegBuffered, {}, schemaFile, description,
                             descriptionUrl);
}

}  // namespace

MotionResult SdkInterfaceImpl::registerInObjFactory(const char* className, std::unique_ptr<IAmCreatable> prototype,
                                                    ObjFactoryType type) {
  const MotionResult r = m_objFactory->registerObj(prototype, type);
  if (static_cast<std::int32_t>(r) < 0) {
    MOV_TRACE_ERR("Registering class '%s' in the object factory failed", className);
    return r;
  }
  return SDK_OBJ_FACTORY_OK;
}

template <class Adapter, class CreateFn>
MotionResult SdkInterfaceImpl::registerSdkPrototype(const char* className, CreateFn creator, ObjFactoryType type) {
  if (emptyName(className)) {
    MOV_TRACE_ERR("Class name argument is null or empty while registering in the object factory");
    return SDK_OBJ_FACTORY_FAILED;
  }
  if (m_objFactory == nullptr) {
    MOV_TRACE_ERR("No object factory available for registering class '%s'", className);
    return SDK_OBJ_FACTORY_FAILED;
  }
  if (!creator) {
    MOV_TRACE_ERR("Invalid factory function specified for registering class '%s' in the object factory", className);
    return SDK_OBJ_FACTORY_FAILED;
  }
  auto* proto = creator();
  if (proto == nullptr) {
    MOV_TRACE_ERR("Factory function returned a null pointer while registering class '%s' in the object factory",
                  className);
    return SDK_OBJ_FACTORY_FAILED;
  }
  std::unique_ptr<IAmCreatable> adapter(new (std::nothrow) Adapter(className, std::move(creator), proto));
  if (!adapter) {
    delete proto;
    return SDK_OBJ_FACTORY_FAILED;
  }
  return registerInObjFactory(className, std::move(adapter), type);
}

MotionResult SdkInterfaceImpl::registerJointTrafo(const char* className, sdk::v1::JointTrafoCreateFn creator) {
  return registerSdkPrototype<joint_trafo::SDKJointTrafoAdapter>(className, std::move(creator),
                                                                  ObjFactoryType::JOINT_TRANSFORMATION);
}

MotionResult SdkInterfaceImpl::registerJobObject(const char* className, sdk::v1::JobObjectCreateFn creator) {
  return registerSdkPrototype<job::SDKJobObjectAdapter>(className, std::move(creator), ObjFactoryType::JOB_OBJECT);
}

MotionResult SdkInterfaceImpl::unregisterFromObjFactory(const char* className, ObjFactoryType type) {
  if (emptyName(className)) {
    MOV_TRACE_ERR("Class name argument is null or empty while unregistering from the object factory");
    return SDK_OBJ_FACTORY_FAILED;
  }
  if (m_objFactory == nullptr) {
    MOV_TRACE_ERR("No object factory");
    return SDK_OBJ_FACTORY_FAILED;
  }
  return m_objFactory->unregisterObj(className, type);
}

MotionResult SdkInterfaceImpl::unregisterJointTrafo(const char* className) {
  return unregisterFromObjFactory(className, ObjFactoryType::JOINT_TRANSFORMATION);
}

MotionResult SdkInterfaceImpl::unregisterJobObject(const char* className) {
  return unregisterFromObjFactory(className, ObjFactoryType::JOB_OBJECT);
}

MotionResult SdkInterfaceImpl::registerAdditionalCommand(const cmd::CmdTypeID& type,
                                                         sdk::v1::AdditionalCmdCreateFn creator,
                                                         sdk::v1::AdditionalCmdMarshallingFn marshalling,
                                                         const std::string& schemaFile, const std::string& description,
                                                         const std::string& descriptionUrl) {
  if (type.kind != ObjectType::Axis && type.kind != ObjectType::Kinematics) {
    MOV_TRACE_ERR("Invalid object type parameter '%d'", static_cast<int>(type.kind));
    return SDK_CMD_INVALID_PARAM;
  }
  const char* name = type.name.c_str();
  if (type.name.empty()) {
    MOV_TRACE_ERR("Empty command name parameter");
    return SDK_CMD_INVALID_PARAM;
  }
  if (m_genericCmdFactory == nullptr) {
    MOV_TRACE_ERR("No generic command factory available for registering class '%s'", name);
    return SDK_CMD_NO_FACTORY;
  }
  if (!creator) {
    MOV_TRACE_ERR("Invalid additional command function specified for registering class '%s' in the generic command "
                  "factory",
                  name);
    return SDK_CMD_NO_FACTORY;
  }
  if (!marshalling) {
    MOV_TRACE_ERR("Invalid marshalling callback function specified for registering class '%s' in the generic command "
                  "factory factory",
                  name);
    return SDK_CMD_NO_FACTORY;
  }
  if (schemaFile.empty()) {
    MOV_TRACE_ERR("No filename specified for the flatbuffer binary file for command '%s'", name);
    return SDK_CMD_NO_SCHEMA;
  }
  std::unique_ptr<sdk::v1::IAdditionalCmdBasic> probe(creator());
  if (!probe) {
    MOV_TRACE_ERR("Additional command function returned a null pointer while registering class '%s' in the generic "
                  "command factory",
                  name);
    return SDK_CMD_NO_FACTORY;
  }
  probe.reset();
  const cmd::CmdResult r =
      type.kind == ObjectType::Axis
          ? registerCmdOf<ObjectType::Axis>(*m_genericCmdFactory, type, creator, marshalling, schemaFile,
                                            description, descriptionUrl)
          : registerCmdOf<ObjectType::Kinematics>(*m_genericCmdFactory, type, creator, marshalling, schemaFile,
                                                  description, descriptionUrl);
  if (static_cast<std::int32_t>(r) < 0) {
    MOV_TRACE_ERR("Registering class '%s' in the generic command factory failed", name);
    return r;
  }
  return SDK_CMD_OK;
}

MotionResult SdkInterfaceImpl::unregisterCommand(const cmd::CmdTypeID& type) {
  if (type.name.empty()) {
    MOV_TRACE_ERR("Empty command name parameter");
    return SDK_CMD_INVALID_PARAM;
  }
  if (type.kind != ObjectType::Axis && type.kind != ObjectType::Kinematics) {
    MOV_TRACE_ERR("Invalid object type parameter '%d'", static_cast<int>(type.kind));
    return SDK_CMD_INVALID_PARAM;
  }
  if (m_genericCmdFactory == nullptr) {
    MOV_TRACE_ERR("No generic command factory available for unregistering command '%s'", type.name.c_str());
    return SDK_CMD_NO_FACTORY;
  }
  return m_genericCmdFactory->unregisterCmd(type);
}

MotionResult SdkInterfaceImpl::registerGenericCmdOption(const cmd::CmdTypeID& type, sdk::v1::CmdOptionCreateFn creator,
                                                        sdk::v1::CmdOptionMarshallingFn marshalling,
                                                        const std::vector<std::string>& jobNames,
                                                        const std::string& schemaFile, const std::string& description,
                                                        const std::string& descriptionUrl,
                                                        const std::vector<cmd::CmdOptPermType>& permTypes) {
  const char* name = type.name.c_str();
  if (m_genericCmdOptionFactory == nullptr) {
    MOV_TRACE_ERR("No generic command option factory available");
    return SDK_CMD_NO_FACTORY;
  }
  if (!creator) {
    MOV_TRACE_ERR("Invalid creation callback specified for command option '%s'", name);
    return SDK_CMD_NO_FACTORY;
  }
  if (!marshalling) {
    MOV_TRACE_ERR("Invalid marshalling callback specified for command option '%s'", name);
    return SDK_CMD_NO_FACTORY;
  }
  cmd::CreateCmdOptionFn optCreator = [creator](cmd::GenericCmdOption*& out, std::string& message) -> cmd::CmdResult {
    out = nullptr;
    message.clear();
    if (!creator) {
      message = "Supplied sdkImpl create callback is empty!";
      return SDK_CMD_CREATE_FAILED;
    }
    sdk::v1::IGenericCmdOption* sdk = creator();
    if (sdk == nullptr) {
      message = "Supplied sdkImpl create callback returns nullptr!";
      return SDK_CMD_CREATE_FAILED;
    }
    out = new (std::nothrow) cmd::SDKGenericCmdOptionAdapter(sdk);
    if (out == nullptr) {
      delete sdk;
      message = "Out of memory";
      return SDK_CMD_CREATE_FAILED;
    }
    return SDK_CMD_OK;
  };
  cmd::CmdOptionMarshallingFn optMarshalling = [marshalling](const comm::datalayer::Variant* value,
                                                             cmd::IContainer*& out, cmd::CmdOptPermType& perm,
                                                             IDiagCollector& diag) -> cmd::CmdResult {
    if (!marshalling) {
      return SDK_CMD_NO_SCHEMA;
    }
    return marshalling(value, out, perm, &diag);
  };
  const cmd::CmdResult r = m_genericCmdOptionFactory->registerCmdOption2(
      type, optCreator, optMarshalling, jobNames, schemaFile, description, descriptionUrl, permTypes);
  if (static_cast<std::int32_t>(r) < 0) {
    MOV_TRACE_ERR("Registering command option '%s' in the generic command factory failed", name);
    return r;
  }
  return SDK_CMD_OK;
}

MotionResult SdkInterfaceImpl::unregisterCommandOption(const cmd::CmdTypeID& type) {
  if (m_genericCmdOptionFactory == nullptr) {
    MOV_TRACE_ERR("No generic command option factory available for unregistering class '%s'", type.name.c_str());
    return SDK_CMD_NO_FACTORY;
  }
  return m_genericCmdOptionFactory->unregisterCmdOption(type);
}

std::uint64_t SdkInterfaceImpl::registerSysCfg(sdk::v1::SysCfgCreateFn creator) {
  if (m_extCfgMgr == nullptr || !creator) {
    MOV_TRACE_ERR("No configuration part can be registered without a configuration manager and a creator");
    return ~std::uint64_t{0};
  }
  auto asSdk = [](cfg::IExtCfgBase* part) -> sdk::v1::ISysCfg* {
    auto* adapter = dynamic_cast<cfg::SdkSysCfgAdapter*>(part);
    return adapter != nullptr ? adapter->sdk() : nullptr;
  };
  cfg::SysCfgCreatorFct create = [creator](ISystem*) -> std::unique_ptr<cfg::IExtCfgBase> {
    sdk::v1::ISysCfg* sdk = creator();
    if (sdk == nullptr) {
      return nullptr;
    }
    std::unique_ptr<cfg::IExtCfgBase> adapter(new (std::nothrow) cfg::SdkSysCfgAdapter(sdk));
    if (!adapter) {
      delete sdk;
    }
    return adapter;
  };
  cfg::SysCfgValidatorFct validate = [asSdk](ISystem*, cfg::IExtCfgBase* part, dia::IDia* dia) {
    sdk::v1::ISysCfg* sdk = asSdk(part);
    return sdk != nullptr && sdk->validate(dia);
  };
  cfg::SysLoadSaveFct load = [asSdk](cfg::IExtCfgBase* part, ISystem&, dia::IDia& dia,
                                     const comm::datalayer::Variant& data) -> cfg::BackupRestoreResult {
    sdk::v1::ISysCfg* sdk = asSdk(part);
    return sdk != nullptr ? sdk->load(dia, data) : cfg::EXT_CFG_UNREGISTERED;
  };
  cfg::SysLoadSaveFct save = [asSdk](cfg::IExtCfgBase* part, ISystem&, dia::IDia& dia,
                                     const comm::datalayer::Variant& data) -> cfg::BackupRestoreResult {
    sdk::v1::ISysCfg* sdk = asSdk(part);
    return sdk != nullptr ? sdk->save(dia, data) : cfg::EXT_CFG_UNREGISTERED;
  };
  return m_extCfgMgr->registerCfgCreator(create, validate, load, save);
}

bool SdkInterfaceImpl::unregisterSysCfg(std::uint64_t id) {
  if (m_extCfgMgr == nullptr) {
    MOV_TRACE_ERR("No configuration part can be unregistered without a configuration manager");
    return false;
  }
  return m_extCfgMgr->unregisterCfgCreator(id);
}

}  // namespace motion::core
