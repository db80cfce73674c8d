// A host that ends with ExitProcess while the module is loaded, and counts
// what the module frees meanwhile: the module's import of the C runtime's
// free is pointed at a counting function that writes one "F" to standard
// output per call (the pipe outlives every destructor). Run by
// process_exit_test.cpp, which reads the pipe.
#include <windows.h>

#include <cstring>
#include <string>

#include "notice_driver.h"
#include "plugin_abi.h"

namespace {

using FreeFn = void(__cdecl*)(void*);
FreeFn realFree = nullptr;

void Write(const char* text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
              &written, nullptr);
}

void __cdecl CountingFree(void* block) {
  Write("F");
  realFree(block);
}

// Points the module's import of msvcrt's `free` at CountingFree.
bool HookFree(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "msvcrt.dll") != 0 ||
        library->OriginalFirstThunk == 0) {
      continue;
    }
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "free") != 0) continue;
      DWORD protection = 0;
      if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                            &protection)) {
        return false;
      }
      realFree = reinterpret_cast<FreeFn>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&CountingFree);
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

}  // namespace

int main() {
  tovrel::testing::NoticeDriver driver;  // acknowledges every notice
  HMODULE module = ::LoadLibraryA(tovrel::testing::ModuleBeside("tovrel_plugin.dll").c_str());
  if (module == nullptr) {
    Write("cannot load the module\n");
    return 1;
  }
  const auto parse_tag = reinterpret_cast<TovrelParseTagFn>(
      reinterpret_cast<void*>(::GetProcAddress(module, "ParseTag")));
  char result[16] = {};
  if (parse_tag == nullptr || parse_tag("before", 0, result) != 1) {
    Write("the first call failed\n");
    return 1;
  }
  if (!HookFree(module)) {
    Write("the module imports no free from msvcrt\n");
    return 1;
  }
  Write("hooked\n");
  // A call frees what its notice took: proof that the hook counts.
  if (parse_tag("counted", 0, result) != 1) {
    Write("the counted call failed\n");
    return 1;
  }
  Write("\nexiting\n");
  ::ExitProcess(0);
}
