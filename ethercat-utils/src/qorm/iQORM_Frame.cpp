#include "qorm_utils/iQORM_Frame.h"

#include "QORM_Internal.h"

pfQORM_TraceHook pfQORM__TraceHookFunc = nullptr;
volatile void* pvQORM__UserData = nullptr;

namespace {
constexpr const char* kName = "libqorm_utils";
constexpr const char* kAuthor = "Velor Kelvane controller runtime team";
constexpr const char* kVersion = "5.1.1";
}  // namespace

namespace [[gnu::visibility("hidden")]] qorm_internal {
ecatutils_internal::HandleRegistry& roRegistry() {
    // Never destroyed: objects with static lifetime may unregister at exit.
    static auto* registry = new ecatutils_internal::HandleRegistry();
    return *registry;
}
}  // namespace qorm_internal

extern "C" uint32_t u32QORM_SetTraceHook(pfQORM_TraceHook pfHook, volatile void* pvUserData) {
    pfQORM__TraceHookFunc = pfHook;
    pvQORM__UserData = pvUserData;
    return QORM_RESULT_OK;
}

void vQORM_Trace(eQORM_TraceType eType, const char* pcFormat, ...) {
    pfQORM_TraceHook pf = pfQORM__TraceHookFunc;
    if (pf == nullptr) {
        return;
    }
    va_list args;
    va_start(args, pcFormat);
    pf(pvQORM__UserData, eType, pcFormat, args);
    va_end(args);
}

void vQORM_TraceToStd(volatile void* /*pvUserData*/, eQORM_TraceType eType, const char* pcFormat, va_list args) {
    ecatutils_internal::vTraceToStd(eType, pcFormat, args);
}

#define QORM_TEXT_FUNC(NAME, TEXT)                                                  \
    extern "C" uint32_t NAME(char* pcBuffer, uint32_t u32Size) {                    \
        return ecatutils_internal::boCopyComponentText(pcBuffer, u32Size, TEXT)     \
                   ? QORM_RESULT_OK                                                 \
                   : QORM_RESULT_INVALID_ARG;                                       \
    }

QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetName, kName)
QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetDescription, "")
QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetAuthor, kAuthor)
QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetCopyright, kAuthor)
QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetVersionString, kVersion)
QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetCompileDate, __DATE__)
QORM_TEXT_FUNC(u32QORM_ComponentInfo_GetCompileTime, __TIME__)

extern "C" uint32_t u32QORM_ComponentInfo_GetVersion(uint32_t* pu32Major, uint32_t* pu32Minor, uint32_t* pu32Patch,
                                                     uint32_t* pu32Build) {
    if (pu32Major == nullptr || pu32Minor == nullptr || pu32Patch == nullptr || pu32Build == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    *pu32Major = 5;
    *pu32Minor = 1;
    *pu32Patch = 1;
    *pu32Build = 0;
    return QORM_RESULT_OK;
}
