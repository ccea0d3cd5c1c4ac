// Once-only creation of the process-wide lookup instances.
#pragma once

#include <atomic>
#include <mutex>

namespace [[gnu::visibility("hidden")]] ecat_internal {

inline std::mutex& roInstanceMutex() {
    static std::mutex m;
    return m;
}

template <typename T>
T* poGetOrCreate(std::atomic<T*>& rInstance) {
    T* p = rInstance.load(std::memory_order_acquire);
    if (p != nullptr) {
        return p;
    }
    std::lock_guard<std::mutex> lock(roInstanceMutex());
    p = rInstance.load(std::memory_order_acquire);
    if (p == nullptr) {
        p = new T();
        rInstance.store(p, std::memory_order_release);
    }
    return p;
}

template <typename T>
void vDelete(std::atomic<T*>& rInstance) {
    std::lock_guard<std::mutex> lock(roInstanceMutex());
    delete rInstance.exchange(nullptr, std::memory_order_acq_rel);
}

// Copies at most cap - 1 bytes and terminates; a null text leaves the field.
inline void vCopyField(char* pcField, size_t sCap, const char* pcText) {
    if (pcText == nullptr || sCap == 0) {
        return;
    }
    size_t n = 0;
    while (n + 1 < sCap && pcText[n] != '\0') {
        pcField[n] = pcText[n];
        ++n;
    }
    pcField[n] = '\0';
}

}  // namespace ecat_internal
