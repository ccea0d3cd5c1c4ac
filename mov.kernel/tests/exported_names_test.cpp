// The members that the kernel's classes are described by stay in its export
// table, private ones too: a sweep that hides helpers must not take them
// along.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/exported_names.h"

namespace {

using testing_support::endsWith;
using testing_support::exporterOf;

// Hiding a member from the dynamic symbol table does not disturb calls inside the library, so the
// kernel can still build and run while a name is gone from the table. This test makes such a loss
// visible. Hidden visibility or a linker version script can cause it, and so can turning a listed
// member into an inline function, because then an out-of-line copy need not exist. Whoever renames
// a listed member or changes its parameters has to update its symbol here as well.
TEST(ExportedNames, NamedMembersAreInTheLibrarysExportTable) {
  // The program links the library; it is looked up, not loaded again.
  void* lib = dlopen("libmov_kernel.so", RTLD_NOW | RTLD_NOLOAD);
  // With RTLD_NOLOAD, dlopen gives a handle only if the library is already in the process, and
  // null otherwise, for example when the linker dropped a dependency that nothing refers to. The
  // assertion ends the test there, because the lookups below need a handle. Nothing has to be
  // closed on that path. Without the flag a copy found on the search path could be loaded and
  // checked in place of the one the program is linked to.
  ASSERT_NE(lib, nullptr) << "libmov_kernel.so is not loaded";
  // The table is plain constant data whose length follows from its entries, so adding a member
  // means adding one pair. Long symbols are split into adjacent literals, which the compiler joins
  // without a separator; a character lost at a split gives a different symbol. The length before
  // each identifier helps when checking: 24checkAndSetOperationMode announces 24 characters, and
  // 24AxisProfileOp continues in the next literal with erationMode to make up its 24.
  static const struct {
    // Readable form for the failure message only; it takes no part in the lookup. It leaves out
    // the namespaces, which the symbol spells out. Overloads need their parameter lists to be told
    // apart in the output, as with the two getTrafoType entries, one taking cfg::IMcs and the
    // other two strings.
    const char* name;
    // Mangled name under the Itanium C++ ABI, as GCC and Clang use it on Linux. It holds
    // namespaces, class, member, constness and parameter types, but for these members neither the
    // return type nor the access level, so making a private member public leaves it unchanged. For
    // example, _ZNK marks a const member, and the ending Ev means no parameters: dropping const
    // from AxsBeltCfg::isChangeCfgAllowed would turn _ZNK into _ZN. The part St7__cxx11 belongs to
    // libstdc++'s newer std::string, so a build with the older string ABI has other symbols
    // wherever a string is passed.
    const char* symbol;
  } cases[] = {
      {"AxisProfileAdapter::checkAndSetOperationMode",
       "_ZN6motion4core18AxisProfileAdapter24checkAndSetOperationModeEN4comm11axisprofile24AxisProfileOp"
       "erationModeE"},
      {"AxsBeltCfg::isChangeCfgAllowed",
       "_ZNK6motion4core3cfg10AxsBeltCfg18isChangeCfgAllowedEv"},
      {"BootMgr::exitBootingCB",
       "_ZN6motion4core3cfg7BootMgr13exitBootingCBENS0_5state11StateIDTypeES4_"},
      {"BootMgr::internalBootup",
       "_ZN6motion4core3cfg7BootMgr14internalBootupEv"},
      {"BundleMgr::copyData",
       "_ZN6motion4core9BundleMgr8copyDataERKNS0_19ComponentVersionAddERKNSt7__cxx1112basic_stringIcSt11"
       "char_traitsIcESaIcEEERNS0_17ComponentVersion2E"},
      {"ExperimentalFeats::collectExpectedSingleCharToken",
       "_ZN6motion4core3cfg17ExperimentalFeats30collectExpectedSingleCharTokenERNS2_6CursorEc"},
      {"ExperimentalFeats::collectSpacesAndNewLines",
       "_ZN6motion4core3cfg17ExperimentalFeats24collectSpacesAndNewLinesERNS2_6CursorEPKc"},
      {"ExperimentalFeats::parseExpectedToken",
       "_ZN6motion4core3cfg17ExperimentalFeats18parseExpectedTokenERNS2_6CursorERKSt6vectorINSt7__cxx111"
       "2basic_stringIcSt11char_traitsIcESaIcEEESaISB_EE"},
      {"ExperimentalFeats::parseMainContent",
       "_ZN6motion4core3cfg17ExperimentalFeats16parseMainContentERNS2_6CursorE"},
      {"ExperimentalFeats::parseStringToken",
       "_ZN6motion4core3cfg17ExperimentalFeats16parseStringTokenERNS2_6CursorERNSt7__cxx1112basic_string"
       "IcSt11char_traitsIcESaIcEEE"},
      {"FrameworkEventHandler::eventCallback",
       "_ZN6motion4core3cfg21FrameworkEventHandler13eventCallbackEv"},
      {"FrameworkEventMockup::eventmanagerRegisterEventCallback",
       "_ZN4comm9datalayer9framework20FrameworkEventMockup33eventmanagerRegisterEventCallbackEPvNS1_14Fr"
       "ameworkEventEPKSt8functionIFvS4_jEE"},
      {"FrameworkEventMockup::eventmanagerUnregisterEventCallback",
       "_ZN4comm9datalayer9framework20FrameworkEventMockup35eventmanagerUnregisterEventCallbackEPvPKSt8f"
       "unctionIFvNS1_14FrameworkEventEjEE"},
      {"KinBeltSyncCfg::isChangeCfgAllowed",
       "_ZNK6motion4core3cfg14KinBeltSyncCfg18isChangeCfgAllowedEv"},
      {"KinJointTrafoData::areAxesUnambiguous",
       "_ZN6motion4core4data17KinJointTrafoData18areAxesUnambiguousERKNS0_3cfg7IKinCfgERKNSt7__cxx1112ba"
       "sic_stringIcSt11char_traitsIcESaIcEEERSt5arrayISC_Lm16EE"},
      {"KinJointTrafoData::areJointTrafosUnambiguous",
       "_ZN6motion4core4data17KinJointTrafoData25areJointTrafosUnambiguousERKNS0_3cfg7IKinCfgERKNSt7__cx"
       "x1112basic_stringIcSt11char_traitsIcESaIcEEERKSt5arrayISC_Lm16EEb"},
      {"KinJointTrafoData::checkCommonTrafoStuff",
       "_ZN6motion4core4data17KinJointTrafoData21checkCommonTrafoStuffERKNS0_3cfg4IMcsERKNSt7__cxx1112ba"
       "sic_stringIcSt11char_traitsIcESaIcEEENS0_11joint_trafo12JntTrafoTypeERKSt5arrayISC_Lm16EEbRPKNSF"
       "_11IJointTrafoE"},
      {"KinJointTrafoData::checkJointTrafoAxes",
       "_ZN6motion4core4data17KinJointTrafoData19checkJointTrafoAxesERKNSt7__cxx1112basic_stringIcSt11ch"
       "ar_traitsIcESaIcEEERKNS0_3cfg6MCSSetERKNS0_11joint_trafo11IJointTrafoERKSt5arrayIS8_Lm16EE"},
      {"KinJointTrafoData::getJointTrafo",
       "_ZNK6motion4core4data17KinJointTrafoData13getJointTrafoERKNSt7__cxx1112basic_stringIcSt11char_tr"
       "aitsIcESaIcEEE"},
      {"KinJointTrafoData::getTrafoType(cfg::IMcs const&, std::string const&, joint_trafo::JntTrafoType&"
       ")",
       "_ZN6motion4core4data17KinJointTrafoData12getTrafoTypeERKNS0_3cfg4IMcsERKNSt7__cxx1112basic_strin"
       "gIcSt11char_traitsIcESaIcEEERNS0_11joint_trafo12JntTrafoTypeE"},
      {"KinJointTrafoData::getTrafoType(std::string const&, std::string const&, joint_trafo::JntTrafoTyp"
       "e&)",
       "_ZN6motion4core4data17KinJointTrafoData12getTrafoTypeERKNSt7__cxx1112basic_stringIcSt11char_trai"
       "tsIcESaIcEEESA_RNS0_11joint_trafo12JntTrafoTypeE"},
      {"KinJointTrafoData::isBaseTrafoUnambiguous",
       "_ZN6motion4core4data17KinJointTrafoData22isBaseTrafoUnambiguousERKNS0_3cfg4IMcsERKNSt7__cxx1112b"
       "asic_stringIcSt11char_traitsIcESaIcEEEbRKSt5arrayISC_Lm16EEb"},
      {"KinJointTrafoData::isOriTrafoUnambiguous",
       "_ZN6motion4core4data17KinJointTrafoData21isOriTrafoUnambiguousERKNS0_3cfg4IMcsERKNSt7__cxx1112ba"
       "sic_stringIcSt11char_traitsIcESaIcEEERKSt5arrayISC_Lm16EEb"},
      {"KinJointTrafoData::setupFallbackForUnambiguousAxes",
       "_ZN6motion4core4data17KinJointTrafoData31setupFallbackForUnambiguousAxesERKNS0_3cfg7IKinCfgERNS0"
       "_10IObjMasterERKSt5arrayINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEELm16EE"},
      {"KinJointTrafoData::setupJointTrafoDataForFallback",
       "_ZN6motion4core4data17KinJointTrafoData30setupJointTrafoDataForFallbackERKNS0_3cfg4IMcsERNS2_12J"
       "ntTrafoDataE"},
      {"KinJointTrafoData::checkForUnambiguousCfgInternal",
       "_ZN6motion4core4data17KinJointTrafoData30checkForUnambiguousCfgInternalERKNS0_3cfg7IKinCfgERKNSt"
       "7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb"},
      {"MCS::initParamData",
       "_ZN6motion4core3cfg3MCS13initParamDataERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
      {"MCS::validateNewParameters",
       "_ZN6motion4core3cfg3MCS21validateNewParametersERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESa"
       "IcEEE"},
      {"MotionCmdBase::fillCInterfaceStruct",
       "_ZN6motion4core9bundle_if13MotionCmdBase20fillCInterfaceStructEv"},
      {"MotionCmdBase::fillCInterfaceStruct2",
       "_ZN6motion4core9bundle_if13MotionCmdBase21fillCInterfaceStruct2Ev"},
      {"MotionCmdKinOpt::addSafeZoneToContainer",
       "_ZN6motion4core9bundle_if15MotionCmdKinOpt22addSafeZoneToContainerERKNS0_3cfg8SafeZoneERKNSt7__c"
       "xx1112basic_stringIcSt11char_traitsIcESaIcEEERNS0_3job15OptionSafeZonesE"},
      {"MotionCmdKinOpt::createPCSOption",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt15createPCSOptionERKNS0_3dia13CmdSourceInfoENS0_3cmd1"
       "4CmdOptPermTypeEPKcSA_b"},
      {"MotionCmdKinOpt::createToolLengthsOption",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt23createToolLengthsOptionERKNS0_3dia13CmdSourceInfoEN"
       "S0_3cmd14CmdOptPermTypeEPKcSA_"},
      {"MotionCmdKinOpt::searchAndDeleteSafeZoneName",
       "_ZN6motion4core9bundle_if15MotionCmdKinOpt27searchAndDeleteSafeZoneNameERNS0_3job15OptionSafeZon"
       "esERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
      {"MotionCmdKinOpt::validatePCSRelative",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt19validatePCSRelativeERKNS0_3dia13CmdSourceInfoEPNS0_"
       "4IObjERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
      {"MotionCmdKinOpt::validatePCSRelativeSingle",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt25validatePCSRelativeSingleERKNS0_3dia13CmdSourceInfo"
       "EPNS0_4IObjERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEbSG_"},
      {"MotionCmdKinOpt::validatePCSUnits",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt16validatePCSUnitsERKNS0_3dia13CmdSourceInfoEPNS0_4IO"
       "bjEPKcRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi"},
      {"MotionCmdKinOpt::validateToolDataUnits",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt21validateToolDataUnitsERKNS0_3dia13CmdSourceInfoEPNS"
       "0_4IObjERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi"},
      {"MotionData::acquireData",
       "_ZNK6motion4core10MotionData11acquireDataERNS0_3job10IJobObjMCSERNS0_7IObjKinEjmmRSt6vectorI13Mo"
       "vPoseExternSaIS8_EEPjPKd"},
      {"MotionData::addToResult",
       "_ZNK6motion4core10MotionData11addToResultERNS0_3job10IJobObjMCSERNS0_7IObjKinERSt6vectorI13MovPo"
       "seExternSaIS8_EEPKdmm"},
      {"MotionData::getAllJointPoses",
       "_ZNK6motion4core10MotionData16getAllJointPosesERNS0_3cmd4ICmdERNS0_7IObjKinEiPdbRSt6vectorI13Mov"
       "PoseExternSaIS9_EESC_SC_Pj"},
      {"MotionData::getPosACS",
       "_ZNK6motion4core10MotionData9getPosACSERNS0_7IObjKinEiPdb"},
      {"MotionSys::createAxisInternal",
       "_ZN6motion4core9MotionSys18createAxisInternalEPKcjRPNS0_4IObjE"},
      {"MotionSys::initCInterfaceSys",
       "_ZN6motion4core9MotionSys17initCInterfaceSysEv"},
      {"MotionSys::initCInterfaceSys2",
       "_ZN6motion4core9MotionSys18initCInterfaceSys2Ev"},
      {"MotionSys::removeAllSlaves",
       "_ZN6motion4core9MotionSys15removeAllSlavesEPKNS0_10IObjMasterE"},
      {"MovKernelCmp::deInitExtDepManagerInterfaces",
       "_ZN6motion4core12MovKernelCmp29deInitExtDepManagerInterfacesEv"},
      {"MovKernelCmp::initAllBundleInterfaces",
       "_ZN6motion4core12MovKernelCmp23initAllBundleInterfacesEv"},
      {"MovKernelCmp::initExtDepManagerInterfaces",
       "_ZN6motion4core12MovKernelCmp27initExtDepManagerInterfacesEv"},
      {"ObjKin::addAdditionalCommand",
       "_ZN6motion4core6ObjKin20addAdditionalCommandERKNS0_3dia13CmdSourceInfoEPNS0_3cmd4ICmdERm"},
      {"ObjKin::addCommandReset",
       "_ZN6motion4core6ObjKin15addCommandResetERKNS0_3dia13CmdSourceInfoEPNS0_3cmd4ICmdERm"},
      {"ObjKin::checkJointTrafoSet",
       "_ZN6motion4core6ObjKin18checkJointTrafoSetERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN"
       "S0_3cfg6MCSSetERKNS0_11joint_trafo11IJointTrafoE"},
      {"ObjSlave::lookupMaster",
       "_ZNK6motion4core8ObjSlave12lookupMasterERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
      {"ObjSlave::removeAxisMaster",
       "_ZN6motion4core8ObjSlave16removeAxisMasterEv"},
      {"RTData<IObj>::deleteTempContainer",
       "_ZN6motion4core3cfg6RTDataINS0_4IObjEE19deleteTempContainerERSt6vectorINS4_17ActiveRTDataEntryESaIS6_EE"},
      {"RTData<ISystem>::deleteTempContainer",
       "_ZN6motion4core3cfg6RTDataINS0_7ISystemEE19deleteTempContainerERSt6vectorINS4_17ActiveRTDataEntryESaIS6_E"
       "E"},
      {"RTDataMgr::initAxisCyclicStatusRTData",
       "_ZN6motion4core3cfg9RTDataMgr26initAxisCyclicStatusRTDataEv"},
      {"RTDataMgr::initAxsRTDataNodes",
       "_ZN6motion4core3cfg9RTDataMgr18initAxsRTDataNodesEv"},
      {"RTDataMgr::initGlobalRTDataNodes",
       "_ZN6motion4core3cfg9RTDataMgr21initGlobalRTDataNodesEv"},
      {"RTDataMgr::initKinRTDataNodes",
       "_ZN6motion4core3cfg9RTDataMgr18initKinRTDataNodesEv"},
      {"SequenceMgr::addCalculationOrderEntry",
       "_ZN6motion4core11seq_manager11SequenceMgr24addCalculationOrderEntryEj"},
      {"SequenceMgr::generateCalculationOrder",
       "_ZN6motion4core11seq_manager11SequenceMgr24generateCalculationOrderEv"},
      {"SequenceMgr::generateDependencyOrder",
       "_ZN6motion4core11seq_manager11SequenceMgr23generateDependencyOrderEv"},
      {"System::createExplicitSectionSequence",
       "_ZN6motion4core6System29createExplicitSectionSequenceEv"},
      {"System::initBackupRestoreMgr",
       "_ZN6motion4core6System20initBackupRestoreMgrEv"},
      {"System::initBootManager",
       "_ZN6motion4core6System15initBootManagerEv"},
      {"System::initGenericCmdFactory",
       "_ZN6motion4core6System21initGenericCmdFactoryEv"},
      {"System::initGlobalStateMachine",
       "_ZN6motion4core6System22initGlobalStateMachineEv"},
      {"System::initMotionObjectManager",
       "_ZN6motion4core6System23initMotionObjectManagerEv"},
      {"System::initPreparationAndExecution",
       "_ZN6motion4core6System27initPreparationAndExecutionEbj"},
      {"System::registerObjectsInObjectFactory",
       "_ZN6motion4core6System30registerObjectsInObjectFactoryEv"},
      {"System::startRTDataAccess",
       "_ZN6motion4core6System17startRTDataAccessEv"},
  };
  // One failed entry does not stop the loop, so a single run lists all members that are gone. That
  // is useful after a change to the export rules, which tends to hit many names at once.
  for (const auto& c : cases) {
    // The result is used as the path of the file that exports the symbol, with null standing for a
    // symbol that was not found. Knowing the file matters because a lookup through a library
    // handle, as dlsym does it, also searches the libraries it depends on.
    const char* file = exporterOf(lib, c.symbol);
    // The null test comes first, so endsWith only gets a real path. Finding the symbol is not
    // enough; it has to come from the kernel library itself. The slash in the suffix makes the
    // whole file name count: /usr/lib/libmov_kernel.so matches, while
    // /usr/lib/libother_libmov_kernel.so does not, and neither does a name with a version number
    // after .so.
    EXPECT_TRUE(file != nullptr && endsWith(file, "/libmov_kernel.so"))
        << c.name << " is not exported by libmov_kernel.so";
  }
  // A successful dlopen raises the library's reference count even with RTLD_NOLOAD, and this call
  // gives that reference back. The library stays loaded, since the program itself is linked to it.
  // The loop uses EXPECT and not ASSERT, so this line is also reached after failed entries.
  dlclose(lib);
}

}  // namespace
