// Fuzz target of the module-ident parser: any block read from a module must
// parse or be refused; every variable of a parsed block reads within its
// buffer, as raw data and as text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ecat_utils/iECAT_ModuleIdent.h"

namespace {

void vCheck(bool ok) {
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) {
        return 0;
    }
    ECAT_HANDLE h = ECAT_HANDLE_INVALID;
    vCheck(u32ECAT_VelorKelvane_ModuleIdentParser_Create(&h) == ECAT_RESULT_OK);
    if (u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(h, data, static_cast<uint32_t>(size)) == ECAT_RESULT_OK) {
        uint32_t u32Size = 0;
        vCheck(u32ECAT_VelorKelvane_ModuleIdentParser_GetSize(h, &u32Size) == ECAT_RESULT_OK);
        vCheck(u32Size <= size);
        std::vector<uint8_t> raw(u32Size + 1);
        uint32_t u32Length = 0;
        if (u32ECAT_VelorKelvane_ModuleIdentParser_GetRaw(h, raw.data(), static_cast<uint32_t>(raw.size()),
                                                          &u32Length) == ECAT_RESULT_OK) {
            vCheck(u32Length <= raw.size());
        }
        uint8_t a = 0, b = 0, c = 0, d = 0;
        u32ECAT_VelorKelvane_ModuleIdentParser_GetLwFwVersion(h, &a, &b, &c, &d);
        // A block cut short in its last variable has no count, yet its
        // variables are read all the same.
        uint32_t u32Count = 0;
        const bool counted = u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(h, &u32Count) == ECAT_RESULT_OK;
        const uint32_t u32Last = counted ? u32Count : 8;
        for (uint32_t i = 0; i <= u32Last && i < 512; ++i) {
            rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER header{};
            const bool known = u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableHeader(h, i, &header) ==
                               ECAT_RESULT_OK;
            if (counted) {
                vCheck(known == (i < u32Count));
            }
            std::vector<uint8_t> value(600);
            uint32_t u32Got = 0;
            if (u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataRaw(h, i, value.data(),
                                                                          static_cast<uint32_t>(value.size()),
                                                                          &u32Got) == ECAT_RESULT_OK) {
                vCheck(u32Got <= value.size());
            }
            for (const uint32_t u32Capacity : {1u, 5u, 600u}) {
                std::vector<char> text(600, 'x');
                if (u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, i, text.data(), u32Capacity) ==
                    ECAT_RESULT_OK) {
                    vCheck(memchr(text.data(), '\0', u32Capacity) != nullptr);
                }
            }
        }
    }
    vCheck(u32ECAT_VelorKelvane_ModuleIdentParser_Delete(&h) == ECAT_RESULT_OK);
    return 0;
}
