// The module as a host's loader sees it: its export table, its imports, and
// (on 32-bit) the calling convention of every entry point.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "plugin_abi.h"

namespace tovrel::testing {
namespace {

// Turns a relative virtual address into a pointer by adding it to the module's base, which is what
// an HMODULE holds for a loaded image; the loader has already mapped each section at its RVA, so
// no file-offset translation is needed.
template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
}

// Follows e_lfanew from the DOS header to the NT headers and returns one data directory entry;
// IMAGE_NT_HEADERS has the build's own bitness, so this reads a module of the same bitness as the
// test.
const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int which) {
  const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
  const auto* nt = At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
  return nt->OptionalHeader.DataDirectory[which];
}

using AbiTest = ModuleTest;

TEST_F(AbiTest, ExportsExactlyTheFiveEntryPointsByNameAndOrdinal) {
  HMODULE module = ::GetModuleHandleA(kModuleFile);
  ASSERT_NE(module, nullptr);
  const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(
      module, Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress);
  // Base 1 means the ordinals run from 1, so the five functions take ordinals 1 to 5.
  EXPECT_EQ(exports->Base, 1u);
  EXPECT_EQ(exports->NumberOfFunctions, 5u);
  // As many names as functions: every exported function has a name.
  ASSERT_EQ(exports->NumberOfNames, 5u);
  const auto* names = At<DWORD>(module, exports->AddressOfNames);
  const auto* ordinals = At<WORD>(module, exports->AddressOfNameOrdinals);
  std::map<std::string, unsigned> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // The name-ordinal table holds indexes into the function table, so Base is added to get the
    // ordinal a host passes to GetProcAddress; index 0 gives ordinal 1.
    exported[At<char>(module, names[i])] = ordinals[i] + exports->Base;
  }
  std::map<std::string, unsigned> expected;
  for (const auto& entry : host::kEntryPoints) {
    expected[std::string(entry.name)] = entry.ordinal;
    const std::string name(entry.name);
    // Resolving by name and by ordinal must give the same address, so the ordinal listed in
    // kEntryPoints leads to the function of that name.
    EXPECT_EQ(::GetProcAddress(module, name.c_str()),
              ::GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal)))
        << name;
  }
  // Comparing the whole maps fails on an extra name, a missing one or a wrong ordinal.
  EXPECT_EQ(exported, expected);
}

TEST_F(AbiTest, ImportsOnlySystemLibraries) {
  HMODULE module = ::GetModuleHandleA(kModuleFile);
  const auto& directory = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  const std::set<std::string> allowed{"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll",
                                      "comctl32.dll"};
  // The import descriptor array ends with an all-zero entry; the loop stops at the first one whose
  // Name is 0.
  for (const auto* import = At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
       import->Name != 0; ++import) {
    std::string name = At<char>(module, import->Name);
    // DLL names are matched case-insensitively by the loader, and the table may spell them in any
    // case.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_TRUE(allowed.contains(name)) << name;
  }
}

TEST_F(AbiTest, CarriesItsVersionAndACommonControlsManifest) {
  const std::string path = ModuleBeside(kModuleFile);
  // The size is 0 when the file has no version resource, which leaves the vector empty and stops
  // the test.
  std::vector<char> info(::GetFileVersionInfoSizeA(path.c_str(), nullptr));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  char* product = nullptr;
  UINT length = 0;
  // 040904b0 selects the U.S. English string table in the Unicode code page.
  ASSERT_TRUE(::VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\ProductName",
                               reinterpret_cast<void**>(&product), &length));
  EXPECT_STREQ(product, "Tovrel's Plug-in");

  HMODULE module = ::GetModuleHandleA(kModuleFile);
  // Resource type 24 is RT_MANIFEST, and ID 2 is the manifest ID the loader reads for a DLL.
  HRSRC manifest = ::FindResourceA(module, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24));
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(::LockResource(::LoadResource(module, manifest))),
                         ::SizeofResource(module, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

#if defined(_WIN32) && !defined(_WIN64)

struct RawResult {
  std::uint32_t eax;
  std::int32_t removed;  // argument bytes the callee took off the stack
};

// Calls `function` the way a host written in any language would: arguments
// pushed right to left, then a plain call; reports the whole return register
// and how far the stack pointer moved.
RawResult CallRaw(const void* function, const std::uint32_t* arguments, std::uint32_t count) {
  std::uint32_t eax = 0;
  std::uint32_t ecx = count;
  const std::uint32_t* edx = arguments;
  // ESI keeps the caller's ESP; the arguments are pushed from the last to the first as ECX counts
  // down; EDI records ESP just before the call; afterwards ECX = ESP − EDI is what the callee
  // popped, and ESP is put back from ESI whatever the callee did. A callee that ends with ret 12
  // after three pushed arguments gives 12.
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "decl %%ecx\n\t"
      "pushl (%%edx,%%ecx,4)\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl %%esp, %%edi\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%ecx\n\t"
      "subl %%edi, %%ecx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(eax), "+c"(ecx), "+d"(edx)
      : "b"(function)
      : "esi", "edi", "memory", "cc");
  // EAX is returned whole, so a callee that set only its low byte and left other bits would fail
  // the 32-bit check.
  return {eax, static_cast<std::int32_t>(ecx)};
}

TEST_F(AbiTest, EachEntryPointRemovesItsArgumentsAndReturnsFull32Bits) {
  HMODULE module = ::GetModuleHandleA(kModuleFile);
  ResultBuffer tag_buffer;
  ResultBuffer command_buffer;
  // On 32-bit Windows a pointer fits the 32-bit slot unchanged.
  const auto address = [](char* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
  };
  static char tag[] = "abc";
  struct Case {
    const char* name;
    std::vector<std::uint32_t> arguments;
    std::int32_t removed;
    std::uint32_t eax;  // what the whole register must hold; ~0u: not a result
  };
  // Ignored slots hold values no entry point may read.
  const Case cases[] = {
      {"Initialize", {42, 0xDEADBEEF, 0xFFFFFFFF}, 12, 1},
      {"Uninitialize", {}, 0, ~0u},
      {"ParseCommand", {address(tag), 0, 0xDEADBEEF, address(command_buffer.data())}, 16, 1},
      {"ParseTag", {address(tag), 0xDEADBEEF, address(tag_buffer.data())}, 12, 1},
      {"ReceiveNotify", {0xDEADBEEF, address(tag), 0xFFFFFFFF, 0x1}, 16, 0},
  };
  // The driver acknowledges each notice the calls below show and records it in seen.
  NoticeDriver driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = CallRaw(reinterpret_cast<const void*>(::GetProcAddress(module, c.name)),
                                c.arguments.data(), static_cast<std::uint32_t>(c.arguments.size()));
    EXPECT_EQ(result.removed, c.removed);
    // ~0u skips the result check for Uninitialize only.
    if (c.eax != ~0u) {
      EXPECT_EQ(result.eax, c.eax);
    }
  }
  // One notice per entry point, five in all.
  EXPECT_EQ(driver.seen.size(), 5u);
  EXPECT_EQ(tag_buffer.Text(), "test");
  // ParseTag writes "test" and its zero byte: 5 bytes; ParseCommand writes only a zero byte.
  EXPECT_EQ(tag_buffer.Changed(), 5);
  EXPECT_EQ(command_buffer.Changed(), 1);
}

#endif

// A host keeps values in the registers a call must leave as they were
// (RBX, RBP, RSI, RDI, R12-R15 and XMM6-XMM15 on x64; EBX, EBP, ESI, EDI on
// x86). CheckedNotify sets each of them to a known value, calls
// ReceiveNotify(0, text, 0, 0) and writes what they hold afterwards to `kept`.
#if defined(_WIN64)
constexpr int kNonvolatile = 18;
extern "C" void CheckedNotify(const void* function, const char* text, std::uint64_t* kept);
// Under the x64 convention the arguments arrive in RCX, RDX and R8. After eight pushes and 216
// more bytes RSP is 16-byte aligned at the call; 0–31 is the callee's shadow space, 40 holds
// `kept` and 48–207 the caller's XMM6–XMM15. RBX…R15 get 1× to 8× kOne, and XMM6–XMM15 get the
// same values in turn. RDX still holds the text while RCX, R8 and R9 are zeroed, giving
// ReceiveNotify(0, text, 0, 0); `kept` is reloaded from the stack because R8 is volatile.
asm(R"(
    .text
    .globl CheckedNotify
CheckedNotify:
    push %rbx
    push %rbp
    push %rsi
    push %rdi
    push %r12
    push %r13
    push %r14
    push %r15
    sub $216, %rsp
    mov %r8, 40(%rsp)
    movdqu %xmm6, 48(%rsp)
    movdqu %xmm7, 64(%rsp)
    movdqu %xmm8, 80(%rsp)
    movdqu %xmm9, 96(%rsp)
    movdqu %xmm10, 112(%rsp)
    movdqu %xmm11, 128(%rsp)
    movdqu %xmm12, 144(%rsp)
    movdqu %xmm13, 160(%rsp)
    movdqu %xmm14, 176(%rsp)
    movdqu %xmm15, 192(%rsp)
    mov %rcx, %rax
    movabs $0x0101010101010101, %rbx
    lea (%rbx,%rbx), %rbp
    lea (%rbx,%rbp), %rsi
    lea (%rbp,%rbp), %rdi
    lea (%rbx,%rdi), %r12
    lea (%rbp,%rdi), %r13
    lea (%rbx,%r13), %r14
    lea (%rdi,%rdi), %r15
    movq %rbx, %xmm6
    movq %rbp, %xmm7
    movq %rsi, %xmm8
    movq %rdi, %xmm9
    movq %r12, %xmm10
    movq %r13, %xmm11
    movq %r14, %xmm12
    movq %r15, %xmm13
    movq %rbx, %xmm14
    movq %rbp, %xmm15
    xor %ecx, %ecx
    xor %r8d, %r8d
    xor %r9d, %r9d
    call *%rax
    mov 40(%rsp), %r8
    mov %rbx, 0(%r8)
    mov %rbp, 8(%r8)
    mov %rsi, 16(%r8)
    mov %rdi, 24(%r8)
    mov %r12, 32(%r8)
    mov %r13, 40(%r8)
    mov %r14, 48(%r8)
    mov %r15, 56(%r8)
    movq %xmm6, 64(%r8)
    movq %xmm7, 72(%r8)
    movq %xmm8, 80(%r8)
    movq %xmm9, 88(%r8)
    movq %xmm10, 96(%r8)
    movq %xmm11, 104(%r8)
    movq %xmm12, 112(%r8)
    movq %xmm13, 120(%r8)
    movq %xmm14, 128(%r8)
    movq %xmm15, 136(%r8)
    movdqu 48(%rsp), %xmm6
    movdqu 64(%rsp), %xmm7
    movdqu 80(%rsp), %xmm8
    movdqu 96(%rsp), %xmm9
    movdqu 112(%rsp), %xmm10
    movdqu 128(%rsp), %xmm11
    movdqu 144(%rsp), %xmm12
    movdqu 160(%rsp), %xmm13
    movdqu 176(%rsp), %xmm14
    movdqu 192(%rsp), %xmm15
    add $216, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rdi
    pop %rsi
    pop %rbp
    pop %rbx
    ret
)");
// Every byte is 1, so the multiples up to 8 never carry from one byte into the next.
constexpr std::uint64_t kOne = 0x0101010101010101;
// In the order CheckedNotify stores them: eight general registers, then XMM6 to XMM15, whose low
// 64 bits alone are compared.
constexpr std::uint64_t kSet[kNonvolatile] = {
    kOne,     2 * kOne, 3 * kOne, 4 * kOne, 5 * kOne, 6 * kOne, 7 * kOne, 8 * kOne, kOne,
    2 * kOne, 3 * kOne, 4 * kOne, 5 * kOne, 6 * kOne, 7 * kOne, 8 * kOne, kOne,     2 * kOne};
#else
constexpr int kNonvolatile = 4;
// As a 32-bit cdecl function its symbol carries a leading underscore, hence the _CheckedNotify
// label below.
extern "C" void __cdecl CheckedNotify(const void* function, const char* text, std::uint64_t* kept);
// After four pushes `function` is at 20(%esp) and `text` at 24(%esp); ReceiveNotify's four
// arguments are pushed right to left. `kept` is read back at 28(%esp), which holds only if the
// callee removed its 16 argument bytes. Each upper half is stored as 0, so a 64-bit slot equals
// its 32-bit value in kSet.
asm(R"(
    .text
    .globl _CheckedNotify
_CheckedNotify:
    push %ebx
    push %ebp
    push %esi
    push %edi
    mov 20(%esp), %eax
    mov 24(%esp), %edx
    mov $0x01010101, %ebx
    mov $0x02020202, %ebp
    mov $0x03030303, %esi
    mov $0x04040404, %edi
    push $0
    push $0
    push %edx
    push $0
    call *%eax
    mov 28(%esp), %eax
    mov %ebx, 0(%eax)
    movl $0, 4(%eax)
    mov %ebp, 8(%eax)
    movl $0, 12(%eax)
    mov %esi, 16(%eax)
    movl $0, 20(%eax)
    mov %edi, 24(%eax)
    movl $0, 28(%eax)
    pop %edi
    pop %esi
    pop %ebp
    pop %ebx
    ret
)");
constexpr std::uint64_t kSet[kNonvolatile] = {0x01010101, 0x02020202, 0x03030303, 0x04040404};
#endif

// Whatever the text, and a megabyte goes through paths a line does not.
TEST_F(AbiTest, ANoticeLeavesTheHostsNonvolatileRegistersAsTheyWere) {
  const auto notify = reinterpret_cast<const void*>(
      ::GetProcAddress(::GetModuleHandleA(kModuleFile), "ReceiveNotify"));
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += "host text ";
  // 1 << 20 = 1,048,576 bytes of repeated "host text ", the last repeat cut short.
  megabyte.resize(1u << 20);
  NoticeDriver driver;
  for (const std::string& text : {std::string("host text"), megabyte}) {
    SCOPED_TRACE(text.size());
    // Zeroed so that a register CheckedNotify failed to store cannot match.
    std::uint64_t kept[kNonvolatile] = {};
    CheckedNotify(notify, text.c_str(), kept);
    for (int i = 0; i < kNonvolatile; ++i) EXPECT_EQ(kept[i], kSet[i]) << "register " << i;
  }
  EXPECT_EQ(driver.seen.size(), 2u);
}

}  // namespace
}  // namespace tovrel::testing
