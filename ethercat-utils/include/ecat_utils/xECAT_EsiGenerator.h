// ESI generator: writes an EtherCAT slave information file (XML) describing
// one vendor, group and device, from an SII image read by its own parser.
// Every text taken from the image is XML-escaped before it is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ecat_utils/ECAT_Types.h"
#include "ecat_utils/xECAT_SiiParser.h"

class xECAT_EsiGenerator_Base {
public:
    xECAT_EsiGenerator_Base();
    virtual ~xECAT_EsiGenerator_Base();
    xECAT_EsiGenerator_Base(const xECAT_EsiGenerator_Base&) = delete;
    xECAT_EsiGenerator_Base& operator=(const xECAT_EsiGenerator_Base&) = delete;

    virtual uint32_t u32ParseFile(const char* pcPath);
    virtual uint32_t u32ParseImage(const uint8_t* pu8Data, uint32_t u32Size);

protected:
    uint32_t m_u32Tag = 0;
    int32_t m_i32InsertSpaces = 1;
    uint32_t m_u32IndentSize = 2;
    const char* m_pcLineEnd = "\r";
    int32_t m_i32TwincatCompatibility = 0;
    int32_t m_i32MakerExtensions = 1;
    xECAT_SiiParser m_oParser;
    char* m_pcIndentBuffer = nullptr;
    uint32_t m_u32IndentBufferSize = 512;
};

class xECAT_EsiGenerator_Getter : public xECAT_EsiGenerator_Base {
public:
    virtual uint32_t u32GetImageSize(uint32_t* pu32Size);
    virtual uint32_t u32GetImageRaw(uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Capacity,
                                    uint32_t* pu32Length);
    virtual uint32_t u32GetIndentSize(uint32_t* pu32Value);
    virtual uint32_t u32GetInsertSpaces(int32_t* pi32Value);
    virtual uint32_t u32GetTwincatCompatibility(int32_t* pi32Value);
    virtual uint32_t u32GetVelorKelvaneExtensions(int32_t* pi32Value);
};

class xECAT_EsiGenerator_Setter : public xECAT_EsiGenerator_Getter {
public:
    virtual uint32_t u32SetIndentSize(uint32_t u32Value);
    virtual uint32_t u32SetInsertSpaces(int32_t i32Value);
    virtual uint32_t u32SetTwincatCompatibility(int32_t i32Value);
    virtual uint32_t u32SetVelorKelvaneExtensions(int32_t i32Value);
};

class xECAT_EsiGenerator_Generator : public xECAT_EsiGenerator_Setter {
public:
    // Written atomically: a reader never sees a half-written file.
    virtual uint32_t u32GenerateEsiFile(const char* pcPath);

    virtual uint32_t u32__GenerateEtherCATInfo(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateVendor(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateDescriptions(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateGroups(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateDevices(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfo(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfoStateMachine(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfoStateMachineBehaviour(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfoStateMachineTimeout(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfoElectrical(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfoMailbox(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateInfoIdentification(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateProfile(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateFmmu(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateSm(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateSu(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GeneratePdo(FILE* f, const char* pcIndent, uint32_t u32Direction);
    virtual uint32_t u32__GenerateMailbox(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateMailboxAoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                             const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32__GenerateMailboxCoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                             const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32__GenerateMailboxEoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                             const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32__GenerateMailboxFoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                             const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32__GenerateMailboxSoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                             const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32__GenerateMailboxVoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                             const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32__GenerateDc(FILE* f, const char* pcIndent);
    virtual uint32_t u32__GenerateEeprom(FILE* f, const char* pcIndent);
    virtual uint32_t fprintfNameFromIdx(FILE* f, const char* pcIndent, uint32_t u32Index);
    virtual const char* pc__IncIndent(const char* pcIndent);

    // In place; fails with 0xF0EC0001 when the next replacement would reach
    // the capacity (the text then holds the replacements made so far).
    static uint32_t u32__XmlEncode(char* pcText, uint32_t u32Capacity);
    static uint32_t u32__GetBaseDataTypeNameForPdo(uint16_t u16DataType, uint32_t u32BitLength, char* pcBuffer,
                                                   uint32_t u32Capacity);
    static bool bo32__IsEBusDevice(uint16_t u16PhysicalPort);

    const char* pc__GetBoolString(bool bo);
    const char* pc__GetBoolStringTcString(bool bo);
    const char* pc__GetBoolStringTcValue(bool bo);

protected:
    // Escaped text of an SII string; the empty text when the index is absent.
    ECAT_INTERNAL std::string sEncodedString(uint32_t u32Index, uint32_t* pu32Result = nullptr) const;
    ECAT_INTERNAL void vLine(FILE* f, const char* pcIndent, const char* pcFormat, ...) const
        __attribute__((format(printf, 4, 5)));
    bool boTc() const { return m_i32TwincatCompatibility != 0; }
};

class xECAT_EsiGenerator : public xECAT_EsiGenerator_Generator {
public:
    xECAT_EsiGenerator();
    ~xECAT_EsiGenerator() override = default;

    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_EsiGenerator** ppoObject);
};
