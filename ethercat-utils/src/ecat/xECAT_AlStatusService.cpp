#include <cstring>

#include "LookupInstance.h"
#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/xECAT_LookupServices.h"

std::atomic<xECAT_AlStatusService*> xECAT_AlStatusService::m_poInstance {nullptr};

namespace {
// Texts held once; rows refer into this table.
const char* const m_apcStringTable[] = {"Invalid mailbox configuration", "Ungültige Mailbox Konfiguration"};
}  // namespace

const xECAT_AlStatusService::rENUM_INFO_RAW xECAT_AlStatusService::m_arEnumInfos[] = {
    {0x0000, "ALSTATUSCODE_NOERROR", "No error", "Kein Fehler"},
    {0x0001, "ALSTATUSCODE_UNSPECIFIEDERROR", "Unspecified error", "Unspezifizierter Fehler"},
    {0x0002, "ALSTATUSCODE_NOMEMORY", "No Memory", "Kein Speicher"},
    {0x0003, "ALSTATUSCODE_INVALID_DEVICE_SETUP", "Invalid Device Setup", "Ungültige Geräteeinstellung"},
    {0x0004, "ALSTATUSCODE_INVALID_REVISION", "Invalid Revision", "Ungültige Revision"},
    {0x0005, "ALSTATUSCODE_RESERVED_#x0005", "Reserved due to compatibility reasons",
     "Reserviert aus Kompatibilitätsgründen"},
    {0x0006, "ALSTATUSCODE_SII_EEPROM_MISMATCH", "SII/EEPROM information does not match firmware",
     "SII/EEPROM Information passt nicht zur Firmware"},
    {0x0007, "ALSTATUSCODE_FW_UPDATE_FAILED", "Firmware update not successful. Old firmware still running.",
     "Firmware update fehlgeschlagen. Alte Firmware aktiv."},
    {0x000E, "ALSTATUSCODE_LICENSE_ERROR", "License error", "Lizenzfehler"},
    {0x0011, "ALSTATUSCODE_INVALIDALCONTROL", "Invalid requested state change", "Ungültige Zustandsänderung"},
    {0x0012, "ALSTATUSCODE_UNKNOWNALCONTROL", "Unknown requested state", "Unbekannter Zustand angefordert"},
    {0x0013, "ALSTATUSCODE_BOOTNOTSUPP", "Bootstrap not supported", "Bootstrap nicht unterstützt"},
    {0x0014, "ALSTATUSCODE_NOVALIDFIRMWARE", "No valid firmware", "Keine gültige Firmware"},
    {0x0015, "ALSTATUSCODE_INVALIDMBXCFGINBOOT", m_apcStringTable[0], m_apcStringTable[1]},
    {0x0016, "ALSTATUSCODE_INVALIDMBXCFGINPREOP", m_apcStringTable[0], m_apcStringTable[1]},
    {0x0017, "ALSTATUSCODE_INVALIDSMCFG", "Invalid sync manager configuration",
     "Ungültige Sync Manager Konfiguration"},
    {0x0018, "ALSTATUSCODE_NOVALIDINPUTS", "No valid inputs available", "Keine gültigen Eingänge"},
    {0x0019, "ALSTATUSCODE_NOVALIDOUTPUTS", "No valid outputs", "Keine gültigen Ausgänge"},
    {0x001A, "ALSTATUSCODE_SYNCERROR", "Synchronization error", "Synchronisationsfehler"},
    {0x001B, "ALSTATUSCODE_SMWATCHDOG", "Sync manager watchdog", "Sync Manager Watchdog"},
    {0x001C, "ALSTATUSCODE_SYNCTYPESNOTCOMPATIBLE", "Invalid Sync Manager Types", "Ungültige Sync Manager Typen"},
    {0x001D, "ALSTATUSCODE_INVALIDSMOUTCFG", "Invalid Output Configuration", "Ungültige Ausgangskonfiguration"},
    {0x001E, "ALSTATUSCODE_INVALIDSMINCFG", "Invalid Input Configuration", "Ungültige Eingangskonfiguration"},
    {0x001F, "ALSTATUSCODE_INVALIDWDCFG", "Invalid Watchdog Configuration", "Ungültige Watchdog Konfiguration"},
    {0x0020, "ALSTATUSCODE_WAITFORCOLDSTART", "Slave needs cold start", "Slave benötigt Kaltstart"},
    {0x0021, "ALSTATUSCODE_WAITFORINIT", "Slave needs INIT", "Slave benötigt INIT"},
    {0x0022, "ALSTATUSCODE_WAITFORPREOP", "Slave needs PREOP", "Slave benötigt PREOP"},
    {0x0023, "ALSTATUSCODE_WAITFORSAFEOP", "Slave needs SAFEOP", "Slave benötigt SAFEOP"},
    {0x0024, "ALSTATUSCODE_INVALIDINPUTMAPPING", "Invalid Input Mapping", "Ungültiges Eingangs-Mapping"},
    {0x0025, "ALSTATUSCODE_INVALIDOUTPUTMAPPING", "Invalid Output Mapping", "Ungültiges Ausgangs-Mapping"},
    {0x0026, "ALSTATUSCODE_INCONSISTENTSETTINGS", "Inconsistent Settings", "Inkonsistente Einstellungen"},
    {0x0027, "ALSTATUSCODE_FREERUNNOTSUPPORTED", "FreeRun not supported", "FreeRun nicht unterstützt"},
    {0x0028, "ALSTATUSCODE_SYNCHRONNOTSUPPORTED", "SyncMode not supported", "SyncMode nicht unterstützt"},
    {0x0029, "ALSTATUSCODE_FREERUNNEEDS3BUFFERMODE", "FreeRun need 3Buffer Mode", "Free Run benötigt 3 Puffer Modus"},
    {0x002A, "ALSTATUSCODE_BACKGROUNDWATCHDOG", "Background Watchdog", "Background Watchdog"},
    {0x002B, "ALSTATUSCODE_NOVALIDINPUTSANDOUTPUTS", "No Valid Inputs and Outputs",
     "Keine gültigen Ein- und Ausgänge"},
    {0x002C, "ALSTATUSCODE_FATALSYNCERROR", "Fatal Sync Error", "Fataler Sync Fehler"},
    {0x002D, "ALSTATUSCODE_NOSYNCERROR", "No Sync Error", "Kein Sync Signal"},
    {0x002E, "ALSTATUSCODE_CYCLETIMETOOSMALL", "Cycle time too small", "Zykluszeit zu klein"},
    {0x0030, "ALSTATUSCODE_DCINVALIDSYNCCFG", "Invalid DC SYNC Configuration", "Ungültige DC SYNC Konfiguration"},
    {0x0031, "ALSTATUSCODE_DCINVALIDLATCHCFG", "Invalid DC Latch Configuration", "Ungültige DC Latch Konfiguration"},
    {0x0032, "ALSTATUSCODE_DCPLLSYNCERROR", "PLL Error", "PLL Fehler"},
    {0x0033, "ALSTATUSCODE_DCSYNCIOERROR", "DC Sync IO Error", "DC Sync Fehler Prozessdaten"},
    {0x0034, "ALSTATUSCODE_DCSYNCMISSEDERROR", "DC Sync Timeout Error", "DC Sync Fehler Zeitüberwachung"},
    {0x0035, "ALSTATUSCODE_DCINVALIDSYNCCYCLETIME", "DC Invalid Sync Cycle Time", "DC Ungültige Sync Zykluszeit"},
    {0x0036, "ALSTATUSCODE_DCSYNC0CYCLETIME", "DC Sync0 Cycle Time", "DC Sync0 Zykluszeit"},
    {0x0037, "ALSTATUSCODE_DCSYNC1CYCLETIME", "DC Sync1 Cycle Time", "DC Sync1 Zykluszeit"},
    {0x0041, "ALSTATUSCODE_MBX_AOE", "MBX_AOE", "Mailbox AoE"},
    {0x0042, "ALSTATUSCODE_MBX_EOE", "MBX_EOE", "Mailbox EoE"},
    {0x0043, "ALSTATUSCODE_MBX_COE", "MBX_COE", "Mailbox CoE"},
    {0x0044, "ALSTATUSCODE_MBX_FOE", "MBX_FOE", "Mailbox FoE"},
    {0x0045, "ALSTATUSCODE_MBX_SOE", "MBX_SOE", "Mailbox SoE"},
    {0x004F, "ALSTATUSCODE_MBX_VOE", "MBX_VOE", "Mailbox VoE"},
    {0x0050, "ALSTATUSCODE_EE_NOACCESS", "EEPROM no access", "EEPROM kein Zugriff"},
    {0x0051, "ALSTATUSCODE_EE_ERROR", "EEPROM Error", "EEPROM Fehler"},
    {0x0052, "ALSTATUSCODE_EXT_HARDWARE_NOT_READY", "External hardware not ready", "Externe Hardware nicht bereit"},
    {0x0060, "ALSTATUSCODE_DEVICE_RESTARTED_LOCALLY", "Slave restarted locally", "Slave lokal neu gestartet"},
    {0x0061, "ALSTATUSCODE_DEVICE_IDENT_VALUE_UPDATED", "Device identification value updated",
     "Geräteidentifikationswert aktualisiert"},
    {0x0070, "ALSTATUSCODE_MODULE_ID_LIST_NOT_MATCH", "Detected Module Ident List does not match",
     "Erkannte Module passen nicht zur Konfiguration"},
    {0x0080, "ALSTATUSCODE_SUPPLY_VOLTAGE_TOO_LOW", "Supply voltage too low", "Versorgungsspannung zu niedrig"},
    {0x0081, "ALSTATUSCODE_SUPPLY_VOLTAGE_TOO_HIGH", "Supply voltage too high", "Versorgungsspannung zu hoch"},
    {0x0082, "ALSTATUSCODE_TEMPERATURE_TOO_LOW", "Temperature too low", "Temperatur zu niedrig"},
    {0x0083, "ALSTATUSCODE_TEMPERATURE_TOO_HIGH", "Temperature too high", "Temperatur zu hoch"},
    {0x00F0, "ALSTATUSCODE_APPLICATION_CONTROLLER_AVAILABLE", "Application controller available",
     "Applikations-Prozessor verfügbar"},
};
const uint32_t xECAT_AlStatusService::m_u32NumEnumInfoElements =
    sizeof(m_arEnumInfos) / sizeof(m_arEnumInfos[0]);

xECAT_AlStatusService* xECAT_AlStatusService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}
void xECAT_AlStatusService::vCreateInstance() {
    (void)poGetInstance();
}
void xECAT_AlStatusService::vDeleteInstance() {
    ecat_internal::vDelete(m_poInstance);
}

uint32_t xECAT_AlStatusService::u32GetEnumInfoPointer(uint16_t u16Code, const rENUM_INFO_RAW** pprRow) const {
    if (pprRow == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pprRow = nullptr;
    for (uint32_t i = 0; i < m_u32NumEnumInfoElements; ++i) {
        if (m_arEnumInfos[i].u16Value == u16Code) {
            *pprRow = &m_arEnumInfos[i];
            return ECAT_LOOKUP_OK;
        }
    }
    return ECAT_LOOKUP_FAILED;
}

uint32_t xECAT_AlStatusService::u32GetNumElements(uint32_t* pu32Count) const {
    if (pu32Count == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

uint32_t xECAT_AlStatusService::u32GetValues(uint16_t* pu16Buffer, uint32_t u32Capacity, uint32_t* pu32Count) const {
    if (pu16Buffer == nullptr || pu32Count == nullptr || u32Capacity < m_u32NumEnumInfoElements) {
        return ECAT_LOOKUP_FAILED;
    }
    for (uint32_t i = 0; i < m_u32NumEnumInfoElements; ++i) {
        pu16Buffer[i] = m_arEnumInfos[i].u16Value;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

extern "C" uint32_t u32ECAT_AlStatusService_GetAlStatusInfo(uint16_t u16Code, rECAT_AL_STATUS_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    memset(prInfo, 0, sizeof(*prInfo));
    const xECAT_AlStatusService::rENUM_INFO_RAW* row = nullptr;
    if (xECAT_AlStatusService::poGetInstance()->u32GetEnumInfoPointer(u16Code, &row) != ECAT_LOOKUP_OK) {
        return ECAT_RESULT_FAILED;
    }
    prInfo->u16Code = row->u16Value;
    ecat_internal::vCopyField(prInfo->acTextEn, sizeof(prInfo->acTextEn), row->pcTextEn);
    ecat_internal::vCopyField(prInfo->acTextDe, sizeof(prInfo->acTextDe), row->pcTextDe);
    return ECAT_RESULT_OK;
}
