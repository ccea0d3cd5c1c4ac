#pragma once

#include <new>

#include "../common/FrameHelpers.h"
#include "ecat_utils/ECAT_Types.h"

namespace [[gnu::visibility("hidden")]] ecat_internal {

ecatutils_internal::HandleRegistry& roRegistry();

// Handle conversion shared by every class: the handle must name a live
// registered object whose tag matches.
template <typename T>
uint32_t u32ConvertHandle(ECAT_HANDLE hHandle, T** ppoObject, uint32_t u32Tag) {
    if (ppoObject == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *ppoObject = nullptr;
    if (hHandle == 0 || hHandle == ECAT_HANDLE_INVALID) {
        return ECAT_RESULT_INVALID_HANDLE;
    }
    // Only once the tag says the object is a T does the number become a T*.
    const auto uAddress = static_cast<uintptr_t>(hHandle);
    if (!roRegistry().boHasTag(reinterpret_cast<const void*>(uAddress), u32Tag)) {
        return ECAT_RESULT_INVALID_HANDLE;
    }
    *ppoObject = reinterpret_cast<T*>(uAddress);
    return ECAT_RESULT_OK;
}

template <typename T>
uint32_t u32CreateHandle(ECAT_HANDLE* phHandle) {
    if (phHandle == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    T* po = new (std::nothrow) T();
    if (po == nullptr) {
        return ECAT_RESULT_NO_ROOM;
    }
    *phHandle = static_cast<ECAT_HANDLE>(reinterpret_cast<uintptr_t>(po));
    return ECAT_RESULT_OK;
}

// Deleting always answers success, valid handle or not.
template <typename T>
uint32_t u32DeleteHandle(ECAT_HANDLE* phHandle) {
    if (phHandle == nullptr) {
        return ECAT_RESULT_OK;
    }
    T* po = nullptr;
    if (!ECAT_FAILED(T::u32ConvertHandleToObjectPtr(*phHandle, &po))) {
        delete po;
        *phHandle = ECAT_HANDLE_INVALID;
    }
    return ECAT_RESULT_OK;
}

}  // namespace ecat_internal

#define ECAT_CALL(CLASS, CALL)                                                  \
    CLASS* po = nullptr;                                                        \
    const uint32_t conv = CLASS::u32ConvertHandleToObjectPtr(hHandle, &po);     \
    if (ECAT_FAILED(conv)) {                                                    \
        return conv;                                                            \
    }                                                                           \
    return po->CALL
