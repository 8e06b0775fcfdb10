#pragma once

#include <cstdint>

// Result codes of automation calls. The values are those hosts and servers of
// the automation contract exchange, so they stay bit for bit as they are known:
// success has the top bit clear, S_FALSE is a success that reports a refusal.
namespace platform::automation {

using HResult = std::int32_t;

inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057u);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
inline constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009u);
inline constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult REGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154u);
inline constexpr HResult SELFREG_E_CLASS = static_cast<HResult>(0x80040201u);
inline constexpr HResult CO_E_CLASSSTRING = static_cast<HResult>(0x800401F3u);
inline constexpr HResult CO_E_DLLNOTFOUND = static_cast<HResult>(0x800401F8u);
inline constexpr HResult CO_E_ERRORINDLL = static_cast<HResult>(0x800401F9u);

constexpr bool succeeded(HResult result) {
    return result >= 0;
}

constexpr bool failed(HResult result) {
    return result < 0;
}

} // namespace platform::automation
