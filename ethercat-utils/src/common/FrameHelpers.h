// Pieces shared by the frames of both libraries: the text copy of the
// component information, the console trace writer and the registry of live
// handle objects.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace [[gnu::visibility("hidden")]] ecatutils_internal {

// Copies at most size - 1 characters and terminates; the last byte is zero too.
// A null buffer or a size of 0 is refused (nothing to terminate).
inline bool boCopyComponentText(char* pcBuffer, uint32_t u32Size, const char* pcText) {
    if (pcBuffer == nullptr || u32Size == 0) {
        return false;
    }
    size_t len = strlen(pcText);
    if (len > u32Size - 1) {
        len = u32Size - 1;
    }
    memcpy(pcBuffer, pcText, len);
    pcBuffer[len] = '\0';
    pcBuffer[u32Size - 1] = '\0';
    return true;
}

__attribute__((format(printf, 2, 0))) inline void vTraceToStd(uint32_t u32Type, const char* pcFormat, va_list args) {
    char ac[256];
    if (pcFormat == nullptr) {
        return;
    }
    vsnprintf(ac, sizeof(ac), pcFormat, args);
    ac[sizeof(ac) - 1] = '\0';
    const char* pcFmt = u32Type == 1 ? "\nWARN : %s" : (u32Type == 2 ? "\nINFO : %s" : "\nERROR: %s");
    fprintf(stdout, pcFmt, ac);
    fflush(stdout);
}

// Handles are object addresses coming from callers. Before a handle is
// dereferenced it must name a live object, so that a stale or made-up number
// answers "invalid handle" instead of reading freed or foreign memory. Each
// object registers the address of its own tag word; the tag is read through
// that, so nothing is read or called through a pointer of a type the object
// may not have.
class HandleRegistry {
public:
    void vAdd(const void* pv, const uint32_t* pu32Tag) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map[pv] = pu32Tag;
    }
    void vRemove(const void* pv) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map.erase(pv);
    }
    // Whether pv names a live object whose tag is u32Tag.
    bool boHasTag(const void* pv, uint32_t u32Tag) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_map.find(pv);
        return it != m_map.end() && *it->second == u32Tag;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const void*, const uint32_t*> m_map;
};

}  // namespace ecatutils_internal
