/*
 * Builds one table of atomic function pointers from a single macro list, so the component reaches
 * the runtime without linking to it. Each list entry carries a name, a pointer type and a flag
 * telling whether the component can do without the function. The list is expanded here with one
 * macro to declare the pointers, and other code can expand it with a macro of its own. Control
 * runs in a fixed order: the pointers are filled first, importsComplete then tells whether the
 * mandatory ones are present, and after that calls go through the loading macros.
 */
#pragma once
// Every runtime function the component calls, held in one pointer named
// "pf" and the function's name. Only ImportFunctions fills them, by name,
// in the order of this list; nothing of the runtime is linked.

#include <atomic>

#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"
#include "plc/runtime/plc_varacc.h"

// Functions of the PLC system library's static components.
typedef RTS_RESULT (*PF_SysIdmNotifyDbChanged)(void);
// These typedefs are written by hand, and the pointers behind them are filled by name. The
// compiler therefore cannot notice when a signature here differs from the function that is found.
// A wrong parameter or return type would show up only as a broken call at run time, so change a
// typedef only together with the function it describes.
typedef RTS_RESULT (*PF_SysIdmLoadUserMgrRights)(void);
// Takes a plain array of C strings with its element count, not a container. A caller that holds a
// vector of std::string has to build an array of const char pointers first, and the strings must
// stay alive and unchanged at least until the call returns.
typedef RTS_RESULT (*PF_SysOdRetainAppsForRebootRegister)(const char** names, RTS_UI32 count);
// The size is an unsigned 32-bit number. A larger value would be cut without notice in the
// conversion: 0x100000000 would arrive as 0. A size read from text therefore has to be
// range-checked before it gets here, as parseSize does in plc_persistence.cpp.
typedef RTS_RESULT (*PF_SysOdRetainNvramSizeConfiguredSet)(RTS_UI32 size);
// The size comes back through the pointer, while the return value carries only the result code.
// The caller owns the variable and has to look at the result before it uses the number, since a
// failed call gives no promise about what the variable holds.
typedef RTS_RESULT (*PF_SysOdRetainNvramSizeConfiguredGet)(RTS_UI32* size);
// There is no parameter to pick an application or a file, so a caller cannot limit the save to one
// application. Any choice of what is affected has to be made before the call, for example by the
// state the applications are in.
typedef RTS_RESULT (*PF_SysOdRetainMemorySave)(void);
// Like the save, this takes no selection and answers only with a result code. The load in
// plc_persistence.cpp stops the running applications before it asks for a restore, because retains
// are restored only into stopped applications. Keep that order when a new caller is added.
typedef RTS_RESULT (*PF_SysOdRetainMemoryRestore)(void);
// Unlike the typedefs above, this one is declared to return RTS_UI32 and hands its details back
// through pointers. The two code variables and the text buffer belong to the caller. The length is
// signed, so a sizeof value is converted on the way in and must fit into RTS_I32.
typedef RTS_UI32 (*PF_CmpCxSchedStateCheckSchedState)(RTS_UI32* mainCode, RTS_UI32* detailedCode, char* text,
                                                       RTS_I32 length);

// X(name, pointer type, optional). Runtime functions take decltype of their
// declaration; the others the typedefs above.
#define PLC_NODES_IMPORTS(X)                                                                              \
  X(LogAdd, decltype(&::LogAdd), true)                                                                           \
  X(CMUtlMemCpy, decltype(&::CMUtlMemCpy), true)                                                                      \
  X(UserMgrLogout, decltype(&::UserMgrLogout), false)                                                                   \
  X(UserMgrLogin, decltype(&::UserMgrLogin), false)                                                                    \
  X(SysTaskWaitSleep, decltype(&::SysTaskWaitSleep), false)                                                                \
  X(SysTaskGetNext, decltype(&::SysTaskGetNext), false)                                                                  \
  X(SysTaskGetFirst, decltype(&::SysTaskGetFirst), false)                                                                 \
  X(SysIdmNotifyDbChanged, PF_SysIdmNotifyDbChanged, false)                                               \
  X(SysIdmLoadUserMgrRights, PF_SysIdmLoadUserMgrRights, false)                                           \
  X(SysFileGetSize, decltype(&::SysFileGetSize), false)                                                                  \
  X(SysFileGetPath, decltype(&::SysFileGetPath), false)                                                                  \
  X(SysFileCopy, decltype(&::SysFileCopy), false)                                                                     \
  X(SysExceptCatchException, decltype(&::SysExceptCatchException), false)                                                         \
  X(SysExceptCatch, decltype(&::SysExceptCatch), false)                                                                  \
  X(SysExceptTry, decltype(&::SysExceptTry), false)                                                                    \
  X(SysOdRetainAppsForRebootRegister, PF_SysOdRetainAppsForRebootRegister, false)                         \
  X(SysOdRetainNvramSizeConfiguredSet, PF_SysOdRetainNvramSizeConfiguredSet, false)                       \
  X(SysOdRetainNvramSizeConfiguredGet, PF_SysOdRetainNvramSizeConfiguredGet, false)                       \
  X(SysOdRetainMemorySave, PF_SysOdRetainMemorySave, false)                                               \
  X(SysOdRetainMemoryRestore, PF_SysOdRetainMemoryRestore, false)                                         \
  X(SettgSetIntValue, decltype(&::SettgSetIntValue), false)                                                                \
  X(SettgSetStringValue, decltype(&::SettgSetStringValue), false)                                                             \
  X(SettgGetIntValue, decltype(&::SettgGetIntValue), false)                                                                \
  X(SettgGetStringValue, decltype(&::SettgGetStringValue), false)                                                             \
  X(IecVarAccSetValue3, decltype(&::IecVarAccSetValue3), false)                                                              \
  X(IecVarAccInitVarInfo2, decltype(&::IecVarAccInitVarInfo2), false)                                                           \
  X(IecVarAccGetValue3, decltype(&::IecVarAccGetValue3), false)                                                              \
  X(IecVarAccGetTypeNodeByIndex, decltype(&::IecVarAccGetTypeNodeByIndex), false)                                                     \
  X(IecVarAccGetTypeNode3, decltype(&::IecVarAccGetTypeNode3), false)                                                           \
  X(IecVarAccGetTypeNode, decltype(&::IecVarAccGetTypeNode), false)                                                            \
  X(IecVarAccGetTypeName, decltype(&::IecVarAccGetTypeName), false)                                                            \
  X(IecVarAccGetTypeDesc, decltype(&::IecVarAccGetTypeDesc), false)                                                            \
  X(IecVarAccGetTypeClassFromType, decltype(&::IecVarAccGetTypeClassFromType), false)                                                   \
  X(IecVarAccGetTypeAttributeByIndex, decltype(&::IecVarAccGetTypeAttributeByIndex), false)                                                \
  X(IecVarAccIsDerivedType, decltype(&::IecVarAccIsDerivedType), false)                                                          \
  X(IecVarAccGetDerivedBaseType, decltype(&::IecVarAccGetDerivedBaseType), false)                                                     \
  X(IecVarAccGetSize, decltype(&::IecVarAccGetSize), false)                                                                \
  X(IecVarAccGetPOUClass, decltype(&::IecVarAccGetPOUClass), false)                                                            \
  X(IecVarAccGetNumOfTypes, decltype(&::IecVarAccGetNumOfTypes), false)                                                          \
  X(IecVarAccGetNumOfTypeAttributes, decltype(&::IecVarAccGetNumOfTypeAttributes), false)                                                 \
  X(IecVarAccGetNumOfAttributes, decltype(&::IecVarAccGetNumOfAttributes), false)                                                     \
  X(IecVarAccGetNodeType, decltype(&::IecVarAccGetNodeType), false)                                                            \
  X(IecVarAccGetNodeName, decltype(&::IecVarAccGetNodeName), false)                                                            \
  X(IecVarAccGetNodeFlags, decltype(&::IecVarAccGetNodeFlags), false)                                                           \
  X(IecVarAccGetNode3, decltype(&::IecVarAccGetNode3), false)                                                               \
  X(IecVarAccGetNextInterface, decltype(&::IecVarAccGetNextInterface), false)                                                       \
  X(IecVarAccGetNativeSize, decltype(&::IecVarAccGetNativeSize), false)                                                          \
  X(IecVarAccGetFirstInterface, decltype(&::IecVarAccGetFirstInterface), false)                                                      \
  X(IecVarAccGetEnumValues, decltype(&::IecVarAccGetEnumValues), false)                                                          \
  X(IecVarAccGetClientOffset, decltype(&::IecVarAccGetClientOffset), false)                                                        \
  X(IecVarAccGetAttributeByIndex, decltype(&::IecVarAccGetAttributeByIndex), false)                                                    \
  X(IecVarAccGetApplicationName, decltype(&::IecVarAccGetApplicationName), false)                                                     \
  X(IecVarAccGetAddress3, decltype(&::IecVarAccGetAddress3), false)                                                            \
  X(IecVarAccGetAccessRights2, decltype(&::IecVarAccGetAccessRights2), false)                                                       \
  X(IecVarAccExitVarInfo, decltype(&::IecVarAccExitVarInfo), false)                                                            \
  X(IecVarAccExecuteCall, decltype(&::IecVarAccExecuteCall), false)                                                            \
  X(IecVarAccBrowseGetNext3, decltype(&::IecVarAccBrowseGetNext3), false)                                                         \
  X(IecVarAccBrowseDown3, decltype(&::IecVarAccBrowseDown3), false)                                                            \
  X(IecTaskGetNumOfTasks, decltype(&::IecTaskGetNumOfTasks), false)                                                            \
  X(IecTaskGetByIndex, decltype(&::IecTaskGetByIndex), false)                                                               \
  X(EventUnregisterCallbackFunction, decltype(&::EventUnregisterCallbackFunction), false)                                                 \
  X(EventRegisterCallbackFunction, decltype(&::EventRegisterCallbackFunction), false)                                                   \
  X(EventOpen, decltype(&::EventOpen), false)                                                                       \
  X(EventClose, decltype(&::EventClose), false)                                                                      \
  X(CMUtlStrToCW, decltype(&::CMUtlStrToCW), false)                                                                    \
  X(CMUtlCWToStr, decltype(&::CMUtlCWToStr), false)                                                                    \
  X(CmpCxSchedStateCheckSchedState, PF_CmpCxSchedStateCheckSchedState, false)                             \
  X(AsyncAdd3, decltype(&::AsyncAdd3), false)                                                                       \
  X(AppStoreRetainsInFile, decltype(&::AppStoreRetainsInFile), false)                                                           \
  X(AppStopApplications, decltype(&::AppStopApplications), false)                                                             \
  X(AppStopApplication, decltype(&::AppStopApplication), false)                                                              \
  X(AppStartApplications, decltype(&::AppStartApplications), false)                                                            \
  X(AppStartApplication, decltype(&::AppStartApplication), false)                                                             \
  X(AppRestoreRetainsFromFile2, decltype(&::AppRestoreRetainsFromFile2), false)                                                      \
  X(AppResetAllApplications, decltype(&::AppResetAllApplications), false)                                                         \
  X(AppReset, decltype(&::AppReset), false)                                                                        \
  X(AppRegisterBootproject, decltype(&::AppRegisterBootproject), false)                                                          \
  X(AppLoadBootproject, decltype(&::AppLoadBootproject), false)                                                              \
  X(AppGetState, decltype(&::AppGetState), false)                                                                     \
  X(AppGetSegmentSize, decltype(&::AppGetSegmentSize), false)                                                               \
  X(AppGetSegmentAddress, decltype(&::AppGetSegmentAddress), false)                                                            \
  X(AppGetProjectInformation, decltype(&::AppGetProjectInformation), false)                                                        \
  X(AppGetOperatingState, decltype(&::AppGetOperatingState), false)                                                            \
  X(AppGetNumOfApplications, decltype(&::AppGetNumOfApplications), false)                                                         \
  X(AppGetNextApp, decltype(&::AppGetNextApp), false)                                                                   \
  X(AppGetFirstApp, decltype(&::AppGetFirstApp), false)                                                                  \
  X(AppGetApplicationInfo, decltype(&::AppGetApplicationInfo), false)                                                           \
  X(AppGetApplicationByIndex, decltype(&::AppGetApplicationByIndex), false)                                                        \
  X(AppFindApplicationByName, decltype(&::AppFindApplicationByName), false)                                                        \
  X(AppExitApplications, decltype(&::AppExitApplications), false)                                                             \
  X(AppDeleteApplications, decltype(&::AppDeleteApplications), false)

// Pointers are written once by ImportFunctions (runtime start-up thread)
// and read by every thread afterwards: atomics, so a late import or a
// reload never races with a reader. They live in the component's own
// namespace: another component of the process imports functions of the
// same names into pointers of its own, and a global of the same name would
// be one object for both through the dynamic linker.
namespace plc::cmp::datalayer::imports {
// Pastes "pf" before the name, so the entry EventOpen becomes extern
// std::atomic<decltype(&::EventOpen)> pfEventOpen. The operand of decltype is not evaluated, so
// naming the runtime function there yields its type and leaves no reference for the linker. The
// leading :: picks the global function even though the expansion sits inside a namespace. The
// optional flag is ignored here, but the parameter has to stay because each entry passes three
// arguments.
#define PLC_NODES_DECLARE_IMPORT(name, type, optional) extern std::atomic<type> pf##name;
// Being extern, these are declarations only. One source file has to expand the same list into
// definitions in this same namespace, or the link fails. A new runtime function therefore needs
// just one new list entry, after which everything that expands the list must be built again so
// that declarations and definitions agree. The helper macro is undefined right after use, which
// keeps it from leaking into files that include this header.
PLC_NODES_IMPORTS(PLC_NODES_DECLARE_IMPORT)
#undef PLC_NODES_DECLARE_IMPORT
}  // namespace plc::cmp::datalayer::imports

namespace plc::cmp::datalayer {
// As an inline variable the constant may sit in a header: the files that include it share one
// object, and none of them has to provide a definition. The explicit RTS_UI32 keeps comparisons
// with other runtime identifiers unsigned.
inline constexpr RTS_UI32 CMPID_PLC_NODES = 0x10012008u;
// Kept as one 32-bit constant next to the component identifier, so that code which reports the
// version and code which compares it use the same value. It is constexpr and can be used in static
// checks and initializers.
inline constexpr RTS_UI32 PLC_NODES_VERSION = 0x03050E00u;
// True once every mandatory runtime function was imported: the object
// refuses instead of calling a pointer left null.
[[gnu::visibility("hidden")]] bool importsComplete();
}  // namespace plc::cmp::datalayer

// Calls an imported function; a missing import answers ERR_NOTINITIALIZED
// (through the result pointer where the function has one).
#define PLC_NODES_CALL(fn, ...) (::plc::cmp::datalayer::imports::pf##fn.load(std::memory_order_acquire)(__VA_ARGS__))
// Only tests the pointer and calls nothing. PLC_NODES_HAS(LogAdd) is true once pfLogAdd holds an
// address. Use it ahead of a call to LogAdd or CMUtlMemCpy, the two entries flagged optional,
// because importsComplete speaks only for the mandatory ones. The acquire load pairs with a
// releasing store by the importer, so a thread that sees the pointer also sees what was written
// before it. The test and a following call are two separate loads.
#define PLC_NODES_HAS(fn) (::plc::cmp::datalayer::imports::pf##fn.load(std::memory_order_acquire) != nullptr)
