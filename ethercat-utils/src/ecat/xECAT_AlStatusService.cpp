/*
 * Translates EtherCAT AL status codes into English and German texts. The texts sit once in a
 * string table, and a second table ties each code to its name and its two texts. A single service
 * object, created on first use, searches that table; the C function at the end fetches the object,
 * looks up the code and copies the row into the caller's structure. The tables are constant, so
 * lookups need no lock; only creating and deleting the object is serialized.
 */
#include <cstring>

#include "LookupInstance.h"
#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/xECAT_LookupServices.h"

// Null before the first use and again after a delete. The store that publishes the object uses
// release order and the load uses acquire order, so a thread that sees the pointer also sees the
// finished object. The null is set at compile time, so code that runs during static initialization
// can already use the service.
std::atomic<xECAT_AlStatusService*> xECAT_AlStatusService::m_poInstance {nullptr};

// Every text once; the rows refer into it.
const char* const xECAT_AlStatusService::m_apcStringTable[] = {
    "ALSTATUSCODE_NOERROR",  // 0
    "No error",  // 1
    "Kein Fehler",  // 2
    "ALSTATUSCODE_UNSPECIFIEDERROR",  // 3
    "Unspecified error",  // 4
    "Unspezifizierter Fehler",  // 5
    "ALSTATUSCODE_NOMEMORY",  // 6
    "No Memory",  // 7
    "Kein Speicher",  // 8
    "ALSTATUSCODE_INVALID_DEVICE_SETUP",  // 9
    "Invalid Device Setup",  // 10
    "Ungültige Geräteeinstellung",  // 11
    "ALSTATUSCODE_INVALID_REVISION",  // 12
    "Invalid Revision",  // 13
    "Ungültige Revision",  // 14
    "ALSTATUSCODE_RESERVED_#x0005",  // 15
    "Reserved due to compatibility reasons",  // 16
    "Reserviert aus Kompatibilitätsgründen",  // 17
    "ALSTATUSCODE_SII_EEPROM_MISMATCH",  // 18
    "SII/EEPROM information does not match firmware",  // 19
    "SII/EEPROM Information passt nicht zur Firmware",  // 20
    "ALSTATUSCODE_FW_UPDATE_FAILED",  // 21
    "Firmware update not successful. Old firmware still running.",  // 22
    "Firmware update fehlgeschlagen. Alte Firmware aktiv.",  // 23
    "ALSTATUSCODE_LICENSE_ERROR",  // 24
    "License error",  // 25
    "Lizenzfehler",  // 26
    "ALSTATUSCODE_INVALIDALCONTROL",  // 27
    "Invalid requested state change",  // 28
    "Ungültige Zustandsänderung",  // 29
    "ALSTATUSCODE_UNKNOWNALCONTROL",  // 30
    "Unknown requested state",  // 31
    "Unbekannter Zustand angefordert",  // 32
    "ALSTATUSCODE_BOOTNOTSUPP",  // 33
    "Bootstrap not supported",  // 34
    "Bootstrap nicht unterstützt",  // 35
    "ALSTATUSCODE_NOVALIDFIRMWARE",  // 36
    "No valid firmware",  // 37
    "Keine gültige Firmware",  // 38
    "ALSTATUSCODE_INVALIDMBXCFGINBOOT",  // 39
    "Invalid mailbox configuration",  // 40
    "Ungültige Mailbox Konfiguration",  // 41
    "ALSTATUSCODE_INVALIDMBXCFGINPREOP",  // 42
    "ALSTATUSCODE_INVALIDSMCFG",  // 43
    "Invalid sync manager configuration",  // 44
    "Ungültige Sync Manager Konfiguration",  // 45
    "ALSTATUSCODE_NOVALIDINPUTS",  // 46
    "No valid inputs available",  // 47
    "Keine gültigen Eingänge",  // 48
    "ALSTATUSCODE_NOVALIDOUTPUTS",  // 49
    "No valid outputs",  // 50
    "Keine gültigen Ausgänge",  // 51
    "ALSTATUSCODE_SYNCERROR",  // 52
    "Synchronization error",  // 53
    "Synchronisationsfehler",  // 54
    "ALSTATUSCODE_SMWATCHDOG",  // 55
    "Sync manager watchdog",  // 56
    "Sync Manager Watchdog",  // 57
    "ALSTATUSCODE_SYNCTYPESNOTCOMPATIBLE",  // 58
    "Invalid Sync Manager Types",  // 59
    "Ungültige Sync Manager Typen",  // 60
    "ALSTATUSCODE_INVALIDSMOUTCFG",  // 61
    "Invalid Output Configuration",  // 62
    "Ungültige Ausgangskonfiguration",  // 63
    "ALSTATUSCODE_INVALIDSMINCFG",  // 64
    "Invalid Input Configuration",  // 65
    "Ungültige Eingangskonfiguration",  // 66
    "ALSTATUSCODE_INVALIDWDCFG",  // 67
    "Invalid Watchdog Configuration",  // 68
    "Ungültige Watchdog Konfiguration",  // 69
    "ALSTATUSCODE_WAITFORCOLDSTART",  // 70
    "Slave needs cold start",  // 71
    "Slave benötigt Kaltstart",  // 72
    "ALSTATUSCODE_WAITFORINIT",  // 73
    "Slave needs INIT",  // 74
    "Slave benötigt INIT",  // 75
    "ALSTATUSCODE_WAITFORPREOP",  // 76
    "Slave needs PREOP",  // 77
    "Slave benötigt PREOP",  // 78
    "ALSTATUSCODE_WAITFORSAFEOP",  // 79
    "Slave needs SAFEOP",  // 80
    "Slave benötigt SAFEOP",  // 81
    "ALSTATUSCODE_INVALIDINPUTMAPPING",  // 82
    "Invalid Input Mapping",  // 83
    "Ungültiges Eingangs-Mapping",  // 84
    "ALSTATUSCODE_INVALIDOUTPUTMAPPING",  // 85
    "Invalid Output Mapping",  // 86
    "Ungültiges Ausgangs-Mapping",  // 87
    "ALSTATUSCODE_INCONSISTENTSETTINGS",  // 88
    "Inconsistent Settings",  // 89
    "Inkonsistente Einstellungen",  // 90
    "ALSTATUSCODE_FREERUNNOTSUPPORTED",  // 91
    "FreeRun not supported",  // 92
    "FreeRun nicht unterstützt",  // 93
    "ALSTATUSCODE_SYNCHRONNOTSUPPORTED",  // 94
    "SyncMode not supported",  // 95
    "SyncMode nicht unterstützt",  // 96
    "ALSTATUSCODE_FREERUNNEEDS3BUFFERMODE",  // 97
    "FreeRun need 3Buffer Mode",  // 98
    "Free Run benötigt 3 Puffer Modus",  // 99
    "ALSTATUSCODE_BACKGROUNDWATCHDOG",  // 100
    "Background Watchdog",  // 101
    "ALSTATUSCODE_NOVALIDINPUTSANDOUTPUTS",  // 102
    "No Valid Inputs and Outputs",  // 103
    "Keine gültigen Ein- und Ausgänge",  // 104
    "ALSTATUSCODE_FATALSYNCERROR",  // 105
    "Fatal Sync Error",  // 106
    "Fataler Sync Fehler",  // 107
    "ALSTATUSCODE_NOSYNCERROR",  // 108
    "No Sync Error",  // 109
    "Kein Sync Signal",  // 110
    "ALSTATUSCODE_CYCLETIMETOOSMALL",  // 111
    "Cycle time too small",  // 112
    "Zykluszeit zu klein",  // 113
    "ALSTATUSCODE_DCINVALIDSYNCCFG",  // 114
    "Invalid DC SYNC Configuration",  // 115
    "Ungültige DC SYNC Konfiguration",  // 116
    "ALSTATUSCODE_DCINVALIDLATCHCFG",  // 117
    "Invalid DC Latch Configuration",  // 118
    "Ungültige DC Latch Konfiguration",  // 119
    "ALSTATUSCODE_DCPLLSYNCERROR",  // 120
    "PLL Error",  // 121
    "PLL Fehler",  // 122
    "ALSTATUSCODE_DCSYNCIOERROR",  // 123
    "DC Sync IO Error",  // 124
    "DC Sync Fehler Prozessdaten",  // 125
    "ALSTATUSCODE_DCSYNCMISSEDERROR",  // 126
    "DC Sync Timeout Error",  // 127
    "DC Sync Fehler Zeitüberwachung",  // 128
    "ALSTATUSCODE_DCINVALIDSYNCCYCLETIME",  // 129
    "DC Invalid Sync Cycle Time",  // 130
    "DC Ungültige Sync Zykluszeit",  // 131
    "ALSTATUSCODE_DCSYNC0CYCLETIME",  // 132
    "DC Sync0 Cycle Time",  // 133
    "DC Sync0 Zykluszeit",  // 134
    "ALSTATUSCODE_DCSYNC1CYCLETIME",  // 135
    "DC Sync1 Cycle Time",  // 136
    "DC Sync1 Zykluszeit",  // 137
    "ALSTATUSCODE_MBX_AOE",  // 138
    "MBX_AOE",  // 139
    "Mailbox AoE",  // 140
    "ALSTATUSCODE_MBX_EOE",  // 141
    "MBX_EOE",  // 142
    "Mailbox EoE",  // 143
    "ALSTATUSCODE_MBX_COE",  // 144
    "MBX_COE",  // 145
    "Mailbox CoE",  // 146
    "ALSTATUSCODE_MBX_FOE",  // 147
    "MBX_FOE",  // 148
    "Mailbox FoE",  // 149
    "ALSTATUSCODE_MBX_SOE",  // 150
    "MBX_SOE",  // 151
    "Mailbox SoE",  // 152
    "ALSTATUSCODE_MBX_VOE",  // 153
    "MBX_VOE",  // 154
    "Mailbox VoE",  // 155
    "ALSTATUSCODE_EE_NOACCESS",  // 156
    "EEPROM no access",  // 157
    "EEPROM kein Zugriff",  // 158
    "ALSTATUSCODE_EE_ERROR",  // 159
    "EEPROM Error",  // 160
    "EEPROM Fehler",  // 161
    "ALSTATUSCODE_EXT_HARDWARE_NOT_READY",  // 162
    "External hardware not ready",  // 163
    "Externe Hardware nicht bereit",  // 164
    "ALSTATUSCODE_DEVICE_RESTARTED_LOCALLY",  // 165
    "Slave restarted locally",  // 166
    "Slave lokal neu gestartet",  // 167
    "ALSTATUSCODE_DEVICE_IDENT_VALUE_UPDATED",  // 168
    "Device identification value updated",  // 169
    "Geräteidentifikationswert aktualisiert",  // 170
    "ALSTATUSCODE_MODULE_ID_LIST_NOT_MATCH",  // 171
    "Detected Module Ident List does not match",  // 172
    "Erkannte Module passen nicht zur Konfiguration",  // 173
    "ALSTATUSCODE_SUPPLY_VOLTAGE_TOO_LOW",  // 174
    "Supply voltage too low",  // 175
    "Versorgungsspannung zu niedrig",  // 176
    "ALSTATUSCODE_SUPPLY_VOLTAGE_TOO_HIGH",  // 177
    "Supply voltage too high",  // 178
    "Versorgungsspannung zu hoch",  // 179
    "ALSTATUSCODE_TEMPERATURE_TOO_LOW",  // 180
    "Temperature too low",  // 181
    "Temperatur zu niedrig",  // 182
    "ALSTATUSCODE_TEMPERATURE_TOO_HIGH",  // 183
    "Temperature too high",  // 184
    "Temperatur zu hoch",  // 185
    "ALSTATUSCODE_APPLICATION_CONTROLLER_AVAILABLE",  // 186
    "Application controller available",  // 187
    "Applikations-Prozessor verfügbar",  // 188
};

// Each row holds the code, its symbolic name, the English text and the German text. The codes rise
// but have gaps, so a row's index is not its code: 0x0011 stands at index 9. Texts may be shared:
// 0x0015 and 0x0016 both use strings 40 and 41, and 0x002A uses string 101 for both languages. For
// that reason 64 rows need 189 strings, not 192. Add new strings at the end of the string table,
// as one inserted in the middle shifts the indices of the later ones and gives rows the wrong
// text.
const xECAT_AlStatusService::rENUM_INFO_RAW xECAT_AlStatusService::m_arEnumInfos[] = {
    {0x0000, m_apcStringTable[0], m_apcStringTable[1], m_apcStringTable[2]},
    {0x0001, m_apcStringTable[3], m_apcStringTable[4], m_apcStringTable[5]},
    {0x0002, m_apcStringTable[6], m_apcStringTable[7], m_apcStringTable[8]},
    {0x0003, m_apcStringTable[9], m_apcStringTable[10], m_apcStringTable[11]},
    {0x0004, m_apcStringTable[12], m_apcStringTable[13], m_apcStringTable[14]},
    {0x0005, m_apcStringTable[15], m_apcStringTable[16], m_apcStringTable[17]},
    {0x0006, m_apcStringTable[18], m_apcStringTable[19], m_apcStringTable[20]},
    {0x0007, m_apcStringTable[21], m_apcStringTable[22], m_apcStringTable[23]},
    {0x000E, m_apcStringTable[24], m_apcStringTable[25], m_apcStringTable[26]},
    {0x0011, m_apcStringTable[27], m_apcStringTable[28], m_apcStringTable[29]},
    {0x0012, m_apcStringTable[30], m_apcStringTable[31], m_apcStringTable[32]},
    {0x0013, m_apcStringTable[33], m_apcStringTable[34], m_apcStringTable[35]},
    {0x0014, m_apcStringTable[36], m_apcStringTable[37], m_apcStringTable[38]},
    {0x0015, m_apcStringTable[39], m_apcStringTable[40], m_apcStringTable[41]},
    {0x0016, m_apcStringTable[42], m_apcStringTable[40], m_apcStringTable[41]},
    {0x0017, m_apcStringTable[43], m_apcStringTable[44], m_apcStringTable[45]},
    {0x0018, m_apcStringTable[46], m_apcStringTable[47], m_apcStringTable[48]},
    {0x0019, m_apcStringTable[49], m_apcStringTable[50], m_apcStringTable[51]},
    {0x001A, m_apcStringTable[52], m_apcStringTable[53], m_apcStringTable[54]},
    {0x001B, m_apcStringTable[55], m_apcStringTable[56], m_apcStringTable[57]},
    {0x001C, m_apcStringTable[58], m_apcStringTable[59], m_apcStringTable[60]},
    {0x001D, m_apcStringTable[61], m_apcStringTable[62], m_apcStringTable[63]},
    {0x001E, m_apcStringTable[64], m_apcStringTable[65], m_apcStringTable[66]},
    {0x001F, m_apcStringTable[67], m_apcStringTable[68], m_apcStringTable[69]},
    {0x0020, m_apcStringTable[70], m_apcStringTable[71], m_apcStringTable[72]},
    {0x0021, m_apcStringTable[73], m_apcStringTable[74], m_apcStringTable[75]},
    {0x0022, m_apcStringTable[76], m_apcStringTable[77], m_apcStringTable[78]},
    {0x0023, m_apcStringTable[79], m_apcStringTable[80], m_apcStringTable[81]},
    {0x0024, m_apcStringTable[82], m_apcStringTable[83], m_apcStringTable[84]},
    {0x0025, m_apcStringTable[85], m_apcStringTable[86], m_apcStringTable[87]},
    {0x0026, m_apcStringTable[88], m_apcStringTable[89], m_apcStringTable[90]},
    {0x0027, m_apcStringTable[91], m_apcStringTable[92], m_apcStringTable[93]},
    {0x0028, m_apcStringTable[94], m_apcStringTable[95], m_apcStringTable[96]},
    {0x0029, m_apcStringTable[97], m_apcStringTable[98], m_apcStringTable[99]},
    {0x002A, m_apcStringTable[100], m_apcStringTable[101], m_apcStringTable[101]},
    {0x002B, m_apcStringTable[102], m_apcStringTable[103], m_apcStringTable[104]},
    {0x002C, m_apcStringTable[105], m_apcStringTable[106], m_apcStringTable[107]},
    {0x002D, m_apcStringTable[108], m_apcStringTable[109], m_apcStringTable[110]},
    {0x002E, m_apcStringTable[111], m_apcStringTable[112], m_apcStringTable[113]},
    {0x0030, m_apcStringTable[114], m_apcStringTable[115], m_apcStringTable[116]},
    {0x0031, m_apcStringTable[117], m_apcStringTable[118], m_apcStringTable[119]},
    {0x0032, m_apcStringTable[120], m_apcStringTable[121], m_apcStringTable[122]},
    {0x0033, m_apcStringTable[123], m_apcStringTable[124], m_apcStringTable[125]},
    {0x0034, m_apcStringTable[126], m_apcStringTable[127], m_apcStringTable[128]},
    {0x0035, m_apcStringTable[129], m_apcStringTable[130], m_apcStringTable[131]},
    {0x0036, m_apcStringTable[132], m_apcStringTable[133], m_apcStringTable[134]},
    {0x0037, m_apcStringTable[135], m_apcStringTable[136], m_apcStringTable[137]},
    {0x0041, m_apcStringTable[138], m_apcStringTable[139], m_apcStringTable[140]},
    {0x0042, m_apcStringTable[141], m_apcStringTable[142], m_apcStringTable[143]},
    {0x0043, m_apcStringTable[144], m_apcStringTable[145], m_apcStringTable[146]},
    {0x0044, m_apcStringTable[147], m_apcStringTable[148], m_apcStringTable[149]},
    {0x0045, m_apcStringTable[150], m_apcStringTable[151], m_apcStringTable[152]},
    {0x004F, m_apcStringTable[153], m_apcStringTable[154], m_apcStringTable[155]},
    {0x0050, m_apcStringTable[156], m_apcStringTable[157], m_apcStringTable[158]},
    {0x0051, m_apcStringTable[159], m_apcStringTable[160], m_apcStringTable[161]},
    {0x0052, m_apcStringTable[162], m_apcStringTable[163], m_apcStringTable[164]},
    {0x0060, m_apcStringTable[165], m_apcStringTable[166], m_apcStringTable[167]},
    {0x0061, m_apcStringTable[168], m_apcStringTable[169], m_apcStringTable[170]},
    {0x0070, m_apcStringTable[171], m_apcStringTable[172], m_apcStringTable[173]},
    {0x0080, m_apcStringTable[174], m_apcStringTable[175], m_apcStringTable[176]},
    {0x0081, m_apcStringTable[177], m_apcStringTable[178], m_apcStringTable[179]},
    {0x0082, m_apcStringTable[180], m_apcStringTable[181], m_apcStringTable[182]},
    {0x0083, m_apcStringTable[183], m_apcStringTable[184], m_apcStringTable[185]},
    {0x00F0, m_apcStringTable[186], m_apcStringTable[187], m_apcStringTable[188]},
};
// Taken from the array itself, so a new row is counted without a second edit. It has to stand
// below the table, where the array's size is known. At present it is 64, which is also the
// smallest buffer u32GetValues accepts, so adding a row raises what callers must provide.
const uint32_t xECAT_AlStatusService::m_u32NumEnumInfoElements =
    sizeof(m_arEnumInfos) / sizeof(m_arEnumInfos[0]);

// The usual path is one atomic load without a lock. Only while the pointer is null is the mutex
// taken, and the pointer is then read again, so two threads racing here end up with the same
// object. That mutex is shared by every type created through the helper and is not recursive, so
// the constructor must not fetch another lookup instance that may still have to be created.
xECAT_AlStatusService* xECAT_AlStatusService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}
// Optional, since poGetInstance creates the object on demand; calling this early just moves the
// cost of creation away from the first lookup. Repeated calls find the existing object and change
// nothing.
void xECAT_AlStatusService::vCreateInstance() {
    (void)poGetInstance();
}
// The pointer is swapped for null under the creation mutex and the old object is then deleted.
// Deleting twice is harmless, as the second swap yields null, and a later poGetInstance builds a
// new object. A pointer fetched before the delete is dangling afterwards, so no other thread may
// still be using the service. Row pointers stay valid because they refer to the static table.
void xECAT_AlStatusService::vDeleteInstance() {
    ecat_internal::vDelete(m_poInstance);
}

// Finds the row of a code and returns its address inside the static table; the caller does not own
// it and must not free it. With a valid pprRow the output is set to null before the search, so an
// unknown code such as 0x0008 gives a failure and a null row, not a stale pointer.
uint32_t xECAT_AlStatusService::u32GetEnumInfoPointer(uint16_t u16Code, const rENUM_INFO_RAW** pprRow) {
    if (pprRow == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pprRow = nullptr;
    // The gaps between codes rule out using the code as an index, so the rows are compared one by
    // one: 0x0011 is found at the tenth comparison, an unknown code after all 64. The first match
    // ends the search, so if a code were entered twice, the later row would not be reached.
    for (uint32_t i = 0; i < m_u32NumEnumInfoElements; ++i) {
        if (m_arEnumInfos[i].u16Value == u16Code) {
            *pprRow = &m_arEnumInfos[i];
            return ECAT_LOOKUP_OK;
        }
    }
    return ECAT_LOOKUP_FAILED;
}

// Tells a caller how many entries to reserve before calling u32GetValues.
uint32_t xECAT_AlStatusService::u32GetNumElements(uint32_t* pu32Count) {
    if (pu32Count == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

// Copies out the codes without their texts, in table order and so in rising order. Together with
// u32GetEnumInfoPointer this lets a caller walk through the known codes.
uint32_t xECAT_AlStatusService::u32GetValues(uint16_t* pu16Buffer, uint32_t u32Capacity, uint32_t* pu32Count) {
    // All or nothing: with room for 63 entries the call fails, writes no code and leaves
    // *pu32Count as it was. The needed size therefore has to come from u32GetNumElements, not from
    // a failed call. In a larger buffer the entries behind the last code are left alone.
    if (pu16Buffer == nullptr || pu32Count == nullptr || u32Capacity < m_u32NumEnumInfoElements) {
        return ECAT_LOOKUP_FAILED;
    }
    for (uint32_t i = 0; i < m_u32NumEnumInfoElements; ++i) {
        pu16Buffer[i] = m_arEnumInfos[i].u16Value;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

// C entry point that needs no handle and no prior set-up call, because the service object is
// created by the first lookup. The lookup's own result codes are turned into ECAT_RESULT values
// here. A null prInfo and an unknown code give the same result, so the caller cannot tell them
// apart by it.
extern "C" uint32_t u32ECAT_AlStatusService_GetAlStatusInfo(uint16_t u16Code, rECAT_AL_STATUS_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    // Cleared before the lookup, so an unknown code leaves a structure of zeros and no texts from
    // an earlier call. It also zeroes the bytes behind short texts, since vCopyField stops writing
    // at the terminator.
    memset(prInfo, 0, sizeof(*prInfo));
    const xECAT_AlStatusService::rENUM_INFO_RAW* row = nullptr;
    // On success the row is set, so it can be read below without a null check.
    if (xECAT_AlStatusService::poGetInstance()->u32GetEnumInfoPointer(u16Code, &row) != ECAT_LOOKUP_OK) {
        return ECAT_RESULT_FAILED;
    }
    // Code and texts are copied, so the structure stays valid after the service has been deleted.
    // The row's symbolic name is not passed on.
    prInfo->u16Code = row->u16Value;
    // sizeof gives the capacity only while the field is an array inside the structure; with a
    // pointer it would yield the pointer's size. A text that does not fit is cut and still
    // terminated: 8 bytes would hold "No erro" from "No error". The cut is not reported, and the
    // result is still success.
    ecat_internal::vCopyField(prInfo->acTextEn, sizeof(prInfo->acTextEn), row->pcTextEn);
    // The capacity counts bytes, not letters. Stored as UTF-8, an umlaut takes two bytes, so
    // "Ungültige Revision" needs 19 bytes plus the terminator for its 18 characters; keep that in
    // mind when sizing the field for a longer German text.
    ecat_internal::vCopyField(prInfo->acTextDe, sizeof(prInfo->acTextDe), row->pcTextDe);
    return ECAT_RESULT_OK;
}
