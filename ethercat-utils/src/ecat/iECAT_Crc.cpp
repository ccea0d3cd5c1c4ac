/*
 * Computes CRC-8 and CRC-32 checksums bit by bit, without tables, over a memory block or a whole
 * file. The raw functions use the CRC variable as both seed and result. The file functions load
 * the file into memory, set the CRC to 0 and pass the bytes to the raw function, so a file that
 * cannot be loaded leaves the caller's CRC untouched.
 */
#include "ecat_utils/iECAT_Crc.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

// Reads a whole regular file; false when it cannot be opened or read.
bool boReadFile(const char* pcFileName, std::vector<uint8_t>* pv) {
    FILE* f = fopen(pcFileName, "rb");
    if (f == nullptr) {
        return false;
    }
    struct stat st {};
    // The raw functions take a uint32_t length, so a larger file is refused rather than having its
    // size cut by the later cast.
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        fclose(f);
        return false;
    }
    // A failed allocation becomes a plain false, so that the file is closed and no exception
    // leaves the extern "C" callers.
    try {
        pv->resize(static_cast<size_t>(st.st_size));
    } catch (...) {
        fclose(f);
        return false;
    }
    const size_t n = pv->empty() ? 0 : fread(pv->data(), 1, pv->size(), f);
    fclose(f);
    // A file that shrank under us yields the bytes actually read.
    pv->resize(n);
    return true;
}

}  // namespace

extern "C" uint32_t u32ECAT_CalculateCrc8Raw(uint8_t* pu8Crc, const uint8_t* pu8Data, uint32_t u32Length) {
    if (pu8Crc == nullptr || pu8Data == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Highest bit first, and the old value is the seed, so data can be fed in pieces. Seed 0 and
    // byte 0x01: seven shifts give 0x80, the eighth drops the top bit and leaves 0x07.
    uint8_t reg = *pu8Crc;
    for (uint32_t i = 0; i < u32Length; ++i) {
        reg ^= pu8Data[i];
        for (int b = 0; b < 8; ++b) {
            reg = (reg & 0x80u) ? static_cast<uint8_t>((reg << 1) ^ 0x07u) : static_cast<uint8_t>(reg << 1);
        }
    }
    *pu8Crc = reg;
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_CalculateCrc32Raw(uint32_t* pu32Crc, const uint8_t* pu8Data, uint32_t u32Length) {
    if (pu32Crc == nullptr || pu8Data == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Inverting the seed makes a caller's 0 start the register at 0xFFFFFFFF. Bits are taken
    // lowest first, hence the right shifts.
    uint32_t reg = ~*pu32Crc;
    for (uint32_t i = 0; i < u32Length; ++i) {
        reg ^= pu8Data[i];
        for (int b = 0; b < 8; ++b) {
            reg = (reg & 1u) ? ((reg >> 1) ^ 0xEDB88320u) : (reg >> 1);
        }
    }
    *pu32Crc = reg;
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_CalculateCrc8File(const char* pcFileName, uint8_t* pu8Crc) {
    if (pcFileName == nullptr || pu8Crc == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    std::vector<uint8_t> data;
    if (!boReadFile(pcFileName, &data)) {
        return ECAT_RESULT_FAILED;
    }
    // An empty vector may return a null data(), which the raw function refuses; this byte supplies
    // a valid address, and with length 0 it is not read.
    static const uint8_t kEmpty = 0;
    *pu8Crc = 0;
    return u32ECAT_CalculateCrc8Raw(pu8Crc, data.empty() ? &kEmpty : data.data(),
                                    static_cast<uint32_t>(data.size()));
}

extern "C" uint32_t u32ECAT_CalculateCrc32File(const char* pcFileName, uint32_t* pu32Crc) {
    if (pcFileName == nullptr || pu32Crc == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    std::vector<uint8_t> data;
    if (!boReadFile(pcFileName, &data)) {
        return ECAT_RESULT_FAILED;
    }
    static const uint8_t kEmpty = 0;
    *pu32Crc = 0;
    return u32ECAT_CalculateCrc32Raw(pu32Crc, data.empty() ? &kEmpty : data.data(),
                                     static_cast<uint32_t>(data.size()));
}
