// Fuzz target of the identification-code parser: any bytes read from a
// device must parse or be refused; what parsed must give its raw form back
// within the stated size and values that end inside their buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ecat_utils/iECAT_IdentificationCode.h"

namespace {

// Aborts so that the fuzzer reports the input as a crash. Unlike assert, it also works in builds
// with NDEBUG.
void vCheck(bool ok) {
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 65536 bytes are skipped, which also keeps the casts of size to 32 bits
    // lossless.
    if (size > 1u << 16) {
        return 0;
    }
    ECAT_HANDLE h = ECAT_HANDLE_INVALID;
    vCheck(u32ECAT_Beckhoff_IdentificationCodeParser_Create(&h) == ECAT_RESULT_OK);
    // Refusing the input is a valid outcome; control then goes straight to the Delete below.
    if (u32ECAT_Beckhoff_IdentificationCodeParser_ParseRaw(h, data, static_cast<uint32_t>(size)) == ECAT_RESULT_OK) {
        uint32_t u32Size = 0;
        vCheck(u32ECAT_Beckhoff_IdentificationCodeParser_GetSize(h, &u32Size) == ECAT_RESULT_OK);
        vCheck(u32Size <= size);
        // The extra byte keeps the buffer non-empty when the reported size is 0.
        std::vector<uint8_t> raw(u32Size + 1);
        uint32_t u32Length = 0;
        if (u32ECAT_Beckhoff_IdentificationCodeParser_GetRaw(h, raw.data(), static_cast<uint32_t>(raw.size()),
                                                             &u32Length) == ECAT_RESULT_OK) {
            vCheck(u32Length <= raw.size());
        }
        uint32_t u32Count = 0;
        // The result is not checked: if the call leaves the count at 0, the loop does not run.
        u32ECAT_Beckhoff_IdentificationCodeService_GetMaxVariableInfos(&u32Count);
        for (uint32_t i = 0; i < u32Count && i < 256; ++i) {
            rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO info{};
            if (u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoByIdx(i, &info) != ECAT_RESULT_OK) {
                continue;
            }
            // Forces a terminator, since the identifier is passed on as a C string.
            info.acDataIdentifier[sizeof(info.acDataIdentifier) - 1] = '\0';
            // A capacity of 1 has room for the terminator alone.
            for (const uint32_t u32Capacity : {1u, 8u, 256u}) {
                char acValue[256];
                // Refilled each round, so a zero found within the capacity was written by the
                // call.
                std::memset(acValue, 'x', sizeof(acValue));
                if (u32ECAT_Beckhoff_IdentificationCodeParser_GetValueById(h, info.acDataIdentifier, acValue,
                                                                           u32Capacity) == ECAT_RESULT_OK) {
                    vCheck(memchr(acValue, '\0', u32Capacity) != nullptr);
                }
            }
        }
    }
    vCheck(u32ECAT_Beckhoff_IdentificationCodeParser_Delete(&h) == ECAT_RESULT_OK);
    return 0;
}
