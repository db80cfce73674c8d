// The built DLL loaded into this test host, its load notice acknowledged.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "module_library.h"
#include "module_values.h"
#include "notice_driver.h"
#include "notice_text/application_title.h"
#include "result_buffer.h"

namespace tovrel::testing {

inline constexpr char kModuleFile[] = "tovrel_plugin.dll";

// The title the module gives this test host's notices.
inline std::string ProgramTitle() {
  std::string path(MAX_PATH, '\0');
  path.resize(::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return Text(TitleFromProgramPath(path, '\\', [](char* characters, std::size_t length) {
    ::CharLowerBuffA(characters, static_cast<DWORD>(length));
  }));
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NoticeDriver load_notice;
    library_.emplace(ModuleBeside(kModuleFile));
    calls_ = host::ResolveEntryPoints(*library_);
  }
  void TearDown() override { library_.reset(); }

  host::EntryPoints& calls() { return calls_; }

 private:
  std::optional<host::ModuleLibrary> library_;
  host::EntryPoints calls_{};
};

// Windows of the dialog class cannot be made while this is installed: the
// notice window cannot be built.
class DialogCreationRefused {
 public:
  DialogCreationRefused()
      : hook_(::SetWindowsHookExA(WH_CBT, &Refuse, nullptr, ::GetCurrentThreadId())) {}
  ~DialogCreationRefused() { ::UnhookWindowsHookEx(hook_); }

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
      const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lparam);
      if (create->lpcs->lpszClass == MAKEINTATOM(32770)) return 1;
      char window_class[16] = {};
      if (!IS_INTRESOURCE(create->lpcs->lpszClass)) {
        lstrcpynA(window_class, create->lpcs->lpszClass, sizeof window_class);
        if (lstrcmpA(window_class, "#32770") == 0) return 1;
      }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }
  HHOOK hook_;
};

// Leaves WM_QUIT and anything else queued for this thread behind.
inline void DrainMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace tovrel::testing
