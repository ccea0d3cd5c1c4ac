#include "ecat_utils/xECAT_SiiUtils.h"

#include <cstdio>
#include <cstring>

#include "ecat_utils/iECAT_SiiUtils.h"

namespace {

char cPortLetter(unsigned nibble) {
    switch (nibble) {
        case 1: return 'Y';
        case 3: return 'K';
        case 4: return 'H';
        default: return ' ';
    }
}

uint32_t u32CopyText(const char* pcText, char* pcBuffer, uint32_t u32Size) {
    if (pcText == nullptr || strlen(pcText) + 1 > u32Size) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memcpy(pcBuffer, pcText, strlen(pcText) + 1);
    return ECAT_RESULT_OK;
}

}  // namespace

uint32_t xECAT_SiiUtils::u32ConvertPhysicsStringToValue(const char* pcText, uint16_t* pu16Value) {
    if (pcText == nullptr || pu16Value == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint16_t value = 0;
    for (unsigned port = 0; port < 4 && pcText[port] != '\0'; ++port) {
        unsigned nibble = 0;
        switch (pcText[port]) {
            case 'Y': case 'y': nibble = 1; break;
            case 'K': case 'k': nibble = 3; break;
            case 'H': case 'h': nibble = 4; break;
            case ' ': nibble = 0; break;
            default: return ECAT_RESULT_INVALID_ARG;
        }
        value = static_cast<uint16_t>(value | (nibble << (4 * port)));
    }
    *pu16Value = value;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUtils::u32ConvertPhysicsValueToString(uint16_t u16Value, char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr || u32Size < 5) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    for (unsigned port = 0; port < 3; ++port) {
        pcBuffer[port] = cPortLetter((u16Value >> (4 * port)) & 0xFu);
    }
    const unsigned port3 = (u16Value >> 12) & 0xFu;
    if (port3 == 1 || port3 == 3 || port3 == 4) {
        pcBuffer[3] = cPortLetter(port3);
    } else {
        for (int i = 2; i >= 0 && pcBuffer[i] == ' '; --i) {
            pcBuffer[i] = '\0';
        }
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUtils::u32GetCategoryName(uint16_t u16Type, char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    char device[24];
    const char* name = nullptr;
    if (u16Type >= 1 && u16Type <= 9) {
        snprintf(device, sizeof(device), "Device Specific %02u", static_cast<unsigned>(u16Type));
        name = device;
    } else {
        switch (u16Type) {
            case 0: name = "NOP"; break;
            case 10: name = "STRINGS"; break;
            case 20: name = "DataTypes"; break;
            case 30: name = "General"; break;
            case 40: name = "FMMU"; break;
            case 41: name = "SyncM"; break;
            case 42: name = "FMMUX"; break;
            case 43: name = "SyncUnit"; break;
            case 50: name = "TXPDO"; break;
            case 51: name = "RXPDO"; break;
            case 60: name = "DC"; break;
            case 70: name = "Timeouts"; break;
            case 80: name = "Dictionary"; break;
            case 90: name = "Hardware"; break;
            case 100: name = "Vendor Information"; break;
            case 110: name = "Images"; break;
            case 0xFFFF: name = "End"; break;
            default:
                if ((u16Type >= 0x0800 && u16Type <= 0x1FFF) || (u16Type >= 0x3000 && u16Type <= 0xFFFE)) {
                    name = "Vendor specific";
                } else if (u16Type >= 0x2000 && u16Type <= 0x2FFF) {
                    name = "Application specific";
                }
        }
    }
    return u32CopyText(name, pcBuffer, u32Size);
}

uint32_t xECAT_SiiUtils::u32GetSyncManagerTypeDescription(uint16_t u16Type, char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    static const char* const kTexts[] = {"not used or unknown", "used for mailbox out", "used for mailbox in",
                                         "used for process data outputs", "used for process data inputs"};
    return u32CopyText(u16Type < 5 ? kTexts[u16Type] : nullptr, pcBuffer, u32Size);
}

uint32_t xECAT_SiiUtils::u32GetFmmuTypeDescription(uint16_t u16Usage, char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    static const char* const kTexts[] = {"not used",        "used for Outputs",         "used for Inputs",
                                         "used for SyncM Status", "used for dynamic Outputs", "used for dynamic Inputs"};
    const char* text = u16Usage == 255 ? kTexts[0] : (u16Usage < 6 ? kTexts[u16Usage] : nullptr);
    return u32CopyText(text, pcBuffer, u32Size);
}

uint32_t xECAT_SiiUtils::u32GetDefaultTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts) {
    if (prTimeouts == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    prTimeouts->u16PreopTimeout = 3000;
    prTimeouts->u16SafeopOpTimeout = 10000;
    prTimeouts->u16BackToInitTimeout = 5000;
    prTimeouts->u16BackToSafeopTimeout = 200;
    prTimeouts->u16MbxRequestTimeout = 100;
    prTimeouts->u16MbxResponseTimeout = 1000;
    prTimeouts->au16Reserved[0] = 0;
    prTimeouts->au16Reserved[1] = 0;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUtils::u32ConvertSize0x003eToSizeBytes(uint16_t u16SizeCode, uint32_t* pu32Bytes) {
    if (pu32Bytes == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Bytes = (static_cast<uint32_t>(u16SizeCode) + 1u) * 128u;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUtils::u32IsCategoryDeviceSpecific(uint16_t u16Type, int* piResult) {
    if (piResult == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *piResult = (u16Type >= 1 && u16Type <= 9) ? 1 : 0;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUtils::u32IsCategoryVendorSpecific(uint16_t u16Type, int* piResult) {
    if (piResult == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *piResult = ((u16Type >= 0x0800 && u16Type <= 0x1FFF) || (u16Type >= 0x3000 && u16Type <= 0xFFFE)) ? 1 : 0;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUtils::u32IsCategoryApplicationSpecific(uint16_t u16Type, int* piResult) {
    if (piResult == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *piResult = (u16Type >= 0x2000 && u16Type <= 0x2FFF) ? 1 : 0;
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_SiiUtils_ConvertPhysicsStringToValue(const char* pcText, uint16_t* pu16Value) {
    return xECAT_SiiUtils::u32ConvertPhysicsStringToValue(pcText, pu16Value);
}
extern "C" uint32_t u32ECAT_SiiUtils_ConvertPhysicsValueToString(uint16_t u16Value, char* pcBuffer, uint32_t u32Size) {
    return xECAT_SiiUtils::u32ConvertPhysicsValueToString(u16Value, pcBuffer, u32Size);
}
extern "C" uint32_t u32ECAT_SiiUtils_GetCategoryName(uint16_t u16Type, char* pcBuffer, uint32_t u32Size) {
    return xECAT_SiiUtils::u32GetCategoryName(u16Type, pcBuffer, u32Size);
}
extern "C" uint32_t u32ECAT_SiiUtils_GetSyncManagerTypeDescription(uint16_t u16Type, char* pcBuffer,
                                                                   uint32_t u32Size) {
    return xECAT_SiiUtils::u32GetSyncManagerTypeDescription(u16Type, pcBuffer, u32Size);
}
extern "C" uint32_t u32ECAT_SiiUtils_GetFmmuTypeDescription(uint16_t u16Usage, char* pcBuffer, uint32_t u32Size) {
    return xECAT_SiiUtils::u32GetFmmuTypeDescription(u16Usage, pcBuffer, u32Size);
}
extern "C" uint32_t u32ECAT_SiiUtils_GetDefaultTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts) {
    return xECAT_SiiUtils::u32GetDefaultTimeouts(prTimeouts);
}
extern "C" uint32_t u32ECAT_SiiUtils_ConvertSize0x003eToSizeBytes(uint16_t u16SizeCode, uint32_t* pu32Bytes) {
    return xECAT_SiiUtils::u32ConvertSize0x003eToSizeBytes(u16SizeCode, pu32Bytes);
}
