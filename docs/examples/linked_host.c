/* A Windows host linked with the module through its import library: the
 * system loads the DLL (and shows its load notice) before main runs, and the
 * program does not start without it. */
#include <stdio.h>

#include <tovrel_plugin.h>

int main(void) {
  char result[5];
  printf("Initialize -> %d\n", (int)Initialize(1, 0, 0));
  printf("ParseTag -> %d, \"%s\"\n", (int)ParseTag("abc", 0, result), result);
  printf("ParseCommand -> %d, \"%s\"\n", (int)ParseCommand("open", " now", 0, result), result);
  printf("ReceiveNotify -> %d\n", (int)ReceiveNotify(0, "hello", 0, 0));
  Uninitialize();
  return 0;
}
