// Fuzz target of the SII updater: two images from outside (the first bytes
// decide where the second one starts) must parse or be refused, and a
// generated image must fit the buffer it was given.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ecat_utils/iECAT_SiiUpdater.h"

namespace {

void vCheck(bool ok) {
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 70000) {
        return 0;
    }
    // The first two bytes form a big-endian number that is reduced to a split between 2 and size,
    // so either image may be empty. With size 10 and a number of 12, 12 % 9 = 3 gives split 5:
    // three primary bytes and five secondary ones. The size check above keeps the divisor at least
    // 1.
    const size_t split = 2 + ((static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1));
    const uint8_t* primary = data + 2;
    const uint32_t u32Primary = static_cast<uint32_t>(split - 2);
    const uint8_t* secondary = data + split;
    const uint32_t u32Secondary = static_cast<uint32_t>(size - split);

    ECAT_HANDLE h = ECAT_HANDLE_INVALID;
    vCheck(u32ECAT_SiiUpdater_Create(&h) == ECAT_RESULT_OK);
    const bool primaryOk = u32ECAT_SiiUpdater_ParsePrimaryRaw(h, primary, u32Primary) == ECAT_RESULT_OK;
    // The result is ignored, so the later calls run with an accepted or a refused second image.
    u32ECAT_SiiUpdater_ParseSecondaryRaw(h, secondary, u32Secondary);
    if (u32Secondary > 0 && u32Secondary <= 16) {
        u32ECAT_SiiUpdater_SetFillPattern(h, secondary, u32Secondary);
        uint32_t u32Pattern = 0;
        if (u32ECAT_SiiUpdater_GetFillPatternLength(h, &u32Pattern) == ECAT_RESULT_OK) {
            std::vector<uint8_t> pattern(u32Pattern + 1);
            uint32_t u32Got = 0;
            if (u32ECAT_SiiUpdater_GetFillPattern(h, pattern.data(), static_cast<uint32_t>(pattern.size()), &u32Got) ==
                ECAT_RESULT_OK) {
                vCheck(u32Got <= pattern.size());
            }
        }
    }
    uint32_t u32Size = 0;
    if (primaryOk && u32ECAT_SiiUpdater_GetPrimarySize(h, &u32Size) == ECAT_RESULT_OK && u32Size <= (1u << 20)) {
        // For a size of 1024 the capacities are 512, 1024 and 1088. A refusal is accepted for
        // each; a success must stay within the capacity.
        for (const uint32_t u32Capacity : {u32Size / 2, u32Size, u32Size + 64}) {
            // The spare byte is not announced to the generator and keeps data() usable when the
            // capacity is 0.
            std::vector<uint8_t> image(u32Capacity + 1);
            uint32_t u32Length = 0;
            if (u32ECAT_SiiUpdater_GenerateImageRaw(h, image.data(), u32Capacity, &u32Length) == ECAT_RESULT_OK) {
                vCheck(u32Length <= u32Capacity);
            }
        }
    }
    vCheck(u32ECAT_SiiUpdater_Delete(&h) == ECAT_RESULT_OK);
    return 0;
}
