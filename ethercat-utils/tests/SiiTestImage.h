// A representative SII image built through the generator, shared by the SII,
// updater and ESI tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/xECAT_SiiGenerator.h"

// Holds one consistent set of device values and turns it into the bytes of an SII image. The
// constructor fills in the records, a test changes the fields it cares about, and build() then
// passes them through fill() to a new generator and returns the generated bytes. Records refer to
// texts by string number, so the push order in fill() and the index fields set in the constructor
// have to change together. The free function at the end does without the generator and lays out
// the bytes itself.
struct SiiTestImage {
    rECAT_SII_INFO_STRUCT info {};
    rECAT_SII_CATEGORY_GENERAL general {};
    rECAT_SII_CATEGORY_TIMEOUTS timeouts {};
    std::vector<rECAT_SII_CATEGORY_SM> sms;
    std::vector<rECAT_SII_CATEGORY_FMMU> fmmus;
    std::vector<rECAT_SII_CATEGORY_SYNC_UNIT> syncUnits;
    std::vector<rECAT_SII_CATEGORY_DC> dcs;
    rECAT_SII_CATEGORY_PDO rxPdo {};
    std::vector<rECAT_SII_CATEGORY_PDO_ENTRY> rxEntries;
    rECAT_SII_CATEGORY_PDO txPdo {};
    std::vector<rECAT_SII_CATEGORY_PDO_ENTRY> txEntries;

    SiiTestImage() {
        info.u16PdiControl = 0x0C08;
        info.u16PdiConfiguration = 0x6E00;
        info.u16StationAlias = 0x0102;
        info.u32VendorId = 2;
        info.u32ProductCode = 0x1234;
        info.u32RevisionNo = 1;
        info.u32SerialNo = 42;
        info.u16BootRecvMbxOffset = 0x1000;
        info.u16BootRecvMbxSize = 0x80;
        info.u16BootSendMbxOffset = 0x1080;
        info.u16BootSendMbxSize = 0x80;
        info.u16MailboxProtocol = 0x000C;  // CoE, FoE
        info.au8DeviceWords[0] = 0xA1;
        info.au8DeviceWords[3] = 0xA4;
        info.u16Size = 15;  // 2048 bytes
        info.u16Version = 1;
        general.u8GroupIdx = 1;
        general.u8ImageIdx = 0;
        general.u8OrderIdx = 2;
        general.u8NameIdx = 3;
        general.u8CoeDetails = 0x3F;
        general.u8Flags = 0x03;
        general.i16CurrentOnEBus = -100;
        general.u8GroupIdx2 = 4;
        general.u16Physics = 0x0033;
        general.u8Ds402Channels = 1;
        timeouts = {3000, 10000, 5000, 200, 100, 1000, {0, 0}};
        sms = {{0x1000, 128, 0x26, 0, 0x01, 1}, {0x1080, 128, 0x22, 0, 0x01, 2}, {0x1100, 4, 0x64, 0, 0x0B, 3}};
        fmmus = {{1}, {2}, {3}};
        syncUnits = {{0x05}};
        // The 5 is the string number of the DC name. The 0 after it means that the record has no
        // description string.
        dcs = {{1000000, 0, 0, 0, 0x0300, 0, 5, 0, {0, 0, 0, 0}}};
        // The second field is the entry count. It must equal the size of rxEntries, as the
        // generator refuses a PDO when the two differ.
        rxPdo = {0x1600, 1, 2, 0, 6, 0x0011};
        rxEntries = {{0x7000, 1, 7, 0x07, 32, 0}};
        // Sync manager 3 lies past the end of sms, whose indices run from 0 to 2, so the ESI file
        // gets no Sm attribute for this PDO.
        txPdo = {0x1A00, 2, 3, 0, 6, 0x0000};
        txEntries = {{0x6000, 1, 7, 0x01, 1, 0}, {0x6000, 2, 0, 0x06, 16, 0}};
    }

    // Strings 1..7: group, order, name, group name, DC name, PDO name, entry name.
    void fill(xECAT_SiiGenerator& g) const {
        uint32_t n = 0;
        for (const char* s : {"DriveGroup", "VK-1000 & <Co>", "Servo \"Drive\"", "Drives", "DC Sync", "Outputs",
                              "Value"}) {
            g.u32PushString(s, &n);
        }
        g.u32SetInfoStruct(&info);
        g.u32SetCategoryGeneral(&general);
        g.u32SetCategoryTimeouts(&timeouts);
        g.u32SetCategorySM(sms.data(), static_cast<uint32_t>(sms.size()));
        g.u32SetCategoryFMMU(fmmus.data(), static_cast<uint32_t>(fmmus.size()));
        g.u32SetCategorySyncUnit(syncUnits.data(), static_cast<uint32_t>(syncUnits.size()));
        g.u32SetCategoryDC(dcs.data(), static_cast<uint32_t>(dcs.size()));
        g.u32PushCategoryPDO(eECAT_Direction_Rx, &rxPdo, rxEntries.data(), static_cast<uint32_t>(rxEntries.size()));
        g.u32PushCategoryPDO(eECAT_Direction_Tx, &txPdo, txEntries.data(), static_cast<uint32_t>(txEntries.size()));
        const uint8_t raw[4] = {1, 2, 3, 4};
        g.u32SetCategoryRaw(3, raw, sizeof(raw));
    }

    std::vector<uint8_t> build() const {
        xECAT_SiiGenerator g;
        fill(g);
        // The size code's length, or the content's when that is longer.
        uint32_t len = 0;
        g.u32CalculateImageSize(&len);
        // With size code 15 this gives (15 + 1) * 128 = 2048 bytes. With code 0 it gives 128, the
        // info area alone, and the content's length decides.
        std::vector<uint8_t> image(std::max<uint32_t>(len, (info.u16Size + 1u) * 128u));
        g.u32GenerateImageRaw(image.data(), static_cast<uint32_t>(image.size()), &len);
        image.resize(len);
        return image;
    }
};

// Builds an image by hand: info struct with a valid checksum, then raw
// categories as given.
inline std::vector<uint8_t> vHandImage(const std::vector<uint8_t>& categories) {
    std::vector<uint8_t> image(128, 0);
    uint8_t crc = 0xFF;
    // The checksum starts from 0xFF, covers bytes 0 to 13 and goes into byte 14, so later bytes
    // can change without a new one.
    u32ECAT_CalculateCrc8Raw(&crc, image.data(), 14);
    image[14] = crc;
    image.insert(image.end(), categories.begin(), categories.end());
    return image;
}
