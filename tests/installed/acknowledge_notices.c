/* Runs a Windows host and acknowledges the module's notices from outside it,
 * as a person at the screen would: each notice of the host's process is
 * printed and then confirmed with its OK button. Hosts that have no timer of
 * their own for it need this: one linked with the module shows the load
 * notice before its first instruction runs.
 *
 *     acknowledge_notices PROGRAM [ARGS...]     (exits with PROGRAM's code)
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#define kMaxSeen 64

struct Watch {
  DWORD process_id;
  HWND seen[kMaxSeen];
  int seen_count;
};

static BOOL Seen(struct Watch* watch, HWND window) {
  for (int i = 0; i < watch->seen_count; ++i) {
    if (watch->seen[i] == window) return TRUE;
  }
  return FALSE;
}

/* A notice: a visible dialog of the host that takes input now (an outer
 * notice is disabled while a nested one is up). */
static BOOL CALLBACK Acknowledge(HWND window, LPARAM context) {
  struct Watch* watch = (struct Watch*)context;
  DWORD owner = 0;
  char window_class[16] = "";
  GetWindowThreadProcessId(window, &owner);
  GetClassNameA(window, window_class, sizeof window_class);
  if (owner != watch->process_id || strcmp(window_class, "#32770") != 0 ||
      !IsWindowVisible(window) || !IsWindowEnabled(window) || Seen(watch, window)) {
    return TRUE;
  }
  char title[256] = "", message[1024] = "";
  GetWindowTextA(window, title, sizeof title);
  HWND text = FindWindowExA(window, NULL, "Static", NULL);
  if (text != NULL) GetWindowTextA(text, message, sizeof message);
  fprintf(stderr, "notice \"%s\": %s\n", title, message);
  fflush(stderr);
  if (watch->seen_count == kMaxSeen) watch->seen_count = 0;
  watch->seen[watch->seen_count++] = window;
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(window, IDOK));
  return TRUE;
}

int main(void) {
  /* The command line as given, less this program's own name. */
  const char* line = GetCommandLineA();
  if (*line == '"') {
    line = strchr(line + 1, '"');
    line = line != NULL ? line + 1 : "";
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '\0') {
    fputs("usage: acknowledge_notices PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  char command[4096];
  snprintf(command, sizeof command, "%s", line);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "acknowledge_notices: cannot start %s: error %lu\n", command,
            (unsigned long)GetLastError());
    return 127;
  }
  struct Watch watch = {process.dwProcessId, {0}, 0};
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    EnumWindows(Acknowledge, (LPARAM)&watch);
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)code;
}
