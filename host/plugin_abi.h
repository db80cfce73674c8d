/* The host's side of the module interface: the type to call each entry point
 * through, and the names and ordinals a module of this interface exports (it
 * exports these and nothing else). Usable from C and C++. */
#pragma once

#include "tovrel_plugin.h"

typedef int32_t(TOVREL_CALL* TovrelInitializeFn)(int32_t, uintptr_t, uintptr_t);
typedef void(TOVREL_CALL* TovrelUninitializeFn)(void);
typedef int32_t(TOVREL_CALL* TovrelParseCommandFn)(const char*, const char*, uintptr_t, char*);
typedef int32_t(TOVREL_CALL* TovrelParseTagFn)(const char*, uintptr_t, char*);
typedef int32_t(TOVREL_CALL* TovrelReceiveNotifyFn)(uintptr_t, const char*, uintptr_t, uintptr_t);

/* Export ordinals; the export names are the entry points' own. */
enum TovrelOrdinal {
  kTovrelReceiveNotifyOrdinal = 1,
  kTovrelParseTagOrdinal = 2,
  kTovrelParseCommandOrdinal = 3,
  kTovrelUninitializeOrdinal = 4,
  kTovrelInitializeOrdinal = 5
};

#ifdef __cplusplus

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tovrel::host {

using InitializeFn = decltype(&::Initialize);
using UninitializeFn = decltype(&::Uninitialize);
using ParseCommandFn = decltype(&::ParseCommand);
using ParseTagFn = decltype(&::ParseTag);
using ReceiveNotifyFn = decltype(&::ReceiveNotify);
static_assert(std::is_same_v<InitializeFn, TovrelInitializeFn> &&
              std::is_same_v<UninitializeFn, TovrelUninitializeFn> &&
              std::is_same_v<ParseCommandFn, TovrelParseCommandFn> &&
              std::is_same_v<ParseTagFn, TovrelParseTagFn> &&
              std::is_same_v<ReceiveNotifyFn, TovrelReceiveNotifyFn>);

struct EntryPointName {
  std::string_view name;
  std::uint16_t ordinal;
};

inline constexpr std::array<EntryPointName, 5> kEntryPoints{{
    {"ReceiveNotify", kTovrelReceiveNotifyOrdinal},
    {"ParseTag", kTovrelParseTagOrdinal},
    {"ParseCommand", kTovrelParseCommandOrdinal},
    {"Uninitialize", kTovrelUninitializeOrdinal},
    {"Initialize", kTovrelInitializeOrdinal},
}};

}  // namespace tovrel::host

#endif
