/* A C host of the interface, compiled against the installed headers alone:
 * it calls every entry point through the host's function types. */
#include <plugin_abi.h>
#include <tovrel_plugin.h>

struct EntryPoints {
  TovrelInitializeFn initialize;
  TovrelUninitializeFn uninitialize;
  TovrelParseCommandFn parse_command;
  TovrelParseTagFn parse_tag;
  TovrelReceiveNotifyFn receive_notify;
};

int CallEveryEntryPoint(const struct EntryPoints* calls) {
  char result[8];
  int handled = calls->initialize(1, 0, 0);
  handled += calls->parse_command("command", "", 0, result);
  handled += calls->parse_tag("tag", 0, result);
  handled += calls->receive_notify(0, "text", 0, 0);
  calls->uninitialize();
  return handled + (int)kTovrelInitializeOrdinal;
}

int CallDirectly(void) {
  char result[8];
  return (int)ParseTag("tag", 0, result);
}
