/*
 * Holds the state the library shares: the trace hook with its user data, and the registry of live
 * handles. It also answers queries about the component's name, version and build time. Trace calls
 * go to the installed hook, or are dropped when there is none.
 */
#include "ecat_utils/iECAT_Frame.h"

#include "ECAT_Internal.h"

// Null means tracing is off, which is the state at start.
pfECAT_TraceHook pfECAT__TraceHookFunc = nullptr;
volatile void* pvECAT__UserData = nullptr;

namespace {
constexpr const char* kName = "libecat_utils";
constexpr const char* kAuthor = "Velor Kelvane controller runtime team";
constexpr const char* kVersion = "1.2.0";
}  // namespace

namespace [[gnu::visibility("hidden")]] ecat_internal {
ecatutils_internal::HandleRegistry& roRegistry() {
    // Never destroyed: objects with static lifetime may unregister at exit.
    static auto* registry = new ecatutils_internal::HandleRegistry();
    return *registry;
}
}  // namespace ecat_internal

// Nothing is set up here or torn down in the counterpart, so neither call changes any state.
extern "C" uint32_t u32ECAT_Init(void) {
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_DeInit(void) {
    return ECAT_RESULT_OK;
}

// Passing a null hook turns tracing off. The user data is kept as a bare pointer, so what it
// points to must outlive the hook's use.
extern "C" uint32_t u32ECAT_SetTraceHook(pfECAT_TraceHook pfHook, volatile void* pvUserData) {
    pfECAT__TraceHookFunc = pfHook;
    pvECAT__UserData = pvUserData;
    return ECAT_RESULT_OK;
}

void vECAT_Trace(eECAT_TraceType eType, const char* pcFormat, ...) {
    // One local copy is both tested and called, so a hook cleared in between cannot lead to a call
    // through null.
    pfECAT_TraceHook pf = pfECAT__TraceHookFunc;
    if (pf == nullptr) {
        return;
    }
    va_list args;
    va_start(args, pcFormat);
    pf(pvECAT__UserData, eType, pcFormat, args);
    va_end(args);
}

// Has the parameters of a hook, so it can be installed as one; the user data is not used.
void vECAT_TraceToStd(volatile void* /*pvUserData*/, eECAT_TraceType eType, const char* pcFormat, va_list args) {
    ecatutils_internal::vTraceToStd(eType, pcFormat, args);
}

// A text that is too long is cut and still counts as success: a buffer of 4 receives "lib" from
// "libecat_utils". Only a null buffer or size 0 fails.
#define ECAT_TEXT_FUNC(NAME, TEXT)                                               \
    extern "C" uint32_t NAME(char* pcBuffer, uint32_t u32Size) {                 \
        return ecatutils_internal::boCopyComponentText(pcBuffer, u32Size, TEXT)  \
                   ? ECAT_RESULT_OK                                              \
                   : ECAT_RESULT_INVALID_ARG;                                    \
    }

ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetName, kName)
ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetDescription, "")
ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetAuthor, kAuthor)
ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetCopyright, kAuthor)
ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetVersionString, kVersion)
ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetCompileDate, __DATE__)
ECAT_TEXT_FUNC(u32ECAT_ComponentInfo_GetCompileTime, __TIME__)

extern "C" uint32_t u32ECAT_ComponentInfo_GetVersion(uint32_t* pu32Major, uint32_t* pu32Minor, uint32_t* pu32Patch,
                                                     uint32_t* pu32Build) {
    // All four pointers are required, and none is written if one is missing. The numbers repeat
    // kVersion by hand, so change both together.
    if (pu32Major == nullptr || pu32Minor == nullptr || pu32Patch == nullptr || pu32Build == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Major = 1;
    *pu32Minor = 2;
    *pu32Patch = 0;
    *pu32Build = 0;
    return ECAT_RESULT_OK;
}
