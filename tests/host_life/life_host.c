/* A C host that lives as ordinary programs do: it loads the module and never
 * unloads it, returns from main, forks, cancels a thread, is interrupted, or
 * runs where pidfd_open is refused. What it sees it prints on standard output;
 * the driver (host_life_test.py) steps it through descriptor 3 (and 4 for a
 * forked second process), one word a line.
 *
 *   life_host MODULE [--seccomp] [--sigint ignore|handle] ACTION
 *
 * ACTION: return, big, load-only, fork-desktop, fork-terminal, two-processes,
 * cancel, end-during-notice. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "plugin_abi.h"

static TovrelParseTagFn parse_tag;
static const char* line_end = "\n";

static void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Say(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  printf("%s%s", line, line_end);
  fflush(stdout);
}

/* Waits for `word` on the control descriptor `fd`. */
static void Await(int fd, const char* word) {
  char line[64];
  size_t used = 0;
  for (;;) {
    char c;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      Say("control channel closed while waiting for %s", word);
      _exit(3);
    }
    if (c != '\n') {
      if (used + 1 < sizeof line) line[used++] = c;
      continue;
    }
    line[used] = '\0';
    if (strcmp(line, word) == 0) return;
    used = 0;
  }
}

static int Tag(const char* tag, char* result) {
  memset(result, 0, 16);
  return parse_tag(tag, 0, result);
}

static void TagAndSay(const char* who, const char* tag) {
  char result[16];
  const int answer = Tag(tag, result);
  Say("%sParseTag(%s) -> %d \"%s\"", who, tag, answer, result);
}

/* Children of this process that have ended and were never reaped. */
static int Zombies(void) {
  DIR* proc = opendir("/proc");
  if (proc == NULL) return -1;
  int zombies = 0;
  for (struct dirent* entry; (entry = readdir(proc)) != NULL;) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[300];
    snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    FILE* stat = fopen(path, "r");
    if (stat == NULL) continue;
    char text[1024];
    const size_t got = fread(text, 1, sizeof text - 1, stat);
    fclose(stat);
    text[got] = '\0';
    const char* after_name = strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (after_name != NULL && sscanf(after_name + 1, " %c %d", &state, &parent) == 2 &&
        parent == getpid() && state == 'Z') {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

/* The descriptors this process has open, as one line of their targets. */
static void Descriptors(char* list, size_t size) {
  list[0] = '\0';
  DIR* fds = opendir("/proc/self/fd");
  if (fds == NULL) return;
  for (struct dirent* entry; (entry = readdir(fds)) != NULL;) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(fds)) continue;
    char path[300];
    char target[256];
    snprintf(path, sizeof path, "/proc/self/fd/%s", entry->d_name);
    const ssize_t length = readlink(path, target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    const size_t used = strlen(list);
    snprintf(list + used, size - used, "%s=%s ", entry->d_name, target);
  }
  closedir(fds);
}

static int SameMode(const struct termios* a, const struct termios* b) {
  return a->c_iflag == b->c_iflag && a->c_oflag == b->c_oflag && a->c_cflag == b->c_cflag &&
         a->c_lflag == b->c_lflag && memcmp(a->c_cc, b->c_cc, sizeof a->c_cc) == 0;
}

/* As a container's profile does: pidfd_open, pidfd_send_signal, pidfd_getfd
 * and clone3 answer ENOSYS, as on a kernel that has none of them. */
static void RefusePidfds(void) {
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 434 /* pidfd_open */, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 424 /* pidfd_send_signal */, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 438 /* pidfd_getfd */, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 435 /* clone3 */, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  struct sock_fprog filter = {sizeof program / sizeof program[0], program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
    perror("seccomp");
    exit(4);
  }
  if (syscall(434, getpid(), 0) != -1 || errno != ENOSYS) {
    Say("pidfd_open still works");
    exit(4);
  }
}

static volatile sig_atomic_t interrupts;

static void CountInterrupt(int signal_number) {
  (void)signal_number;
  ++interrupts;
  static const char said[] = "SIGINT caught\n";
  const ssize_t ignored = write(STDOUT_FILENO, said, sizeof said - 1);
  (void)ignored;
}

/* The thread that waits in a notice: its answer, if the call came back. */
struct Waiter {
  const char* tag;
  int returned;
  int answer;
  char result[16];
};

static void* WaitInNotice(void* argument) {
  struct Waiter* waiter = argument;
  waiter->answer = Tag(waiter->tag, waiter->result);
  waiter->returned = 1;
  /* A cancel that came during the call acts here, at the first cancellation
   * point after it. */
  pthread_testcancel();
  return NULL;
}

/* A thread that calls ParseTag(`tag`) and waits in its notice. */
static pthread_t StartWaiter(struct Waiter* waiter, const char* tag) {
  *waiter = (struct Waiter){tag, 0, 0, {0}};
  pthread_t thread;
  pthread_create(&thread, NULL, WaitInNotice, waiter);
  return thread;
}

/* Reaps `child` and says how it ended. */
static void SayHowChildEnded(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  Say("child ended %s %d", WIFEXITED(status) ? "with" : "by signal",
      WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
}

static int ForkDuringDesktopNotice(void) {
  struct Waiter waiter;
  const pthread_t thread = StartWaiter(&waiter, "held");
  Await(3, "fork");
  const pid_t child = fork();
  if (child == 0) {
    /* Lives on long after its parent, doing nothing with the module. */
    Say("child %d", (int)getpid());
    sleep(600);
    _exit(0);
  }
  Say("forked %d", (int)child);
  pthread_join(thread, NULL);
  return 0;
}

static int ForkDuringTerminalNotice(void) {
  struct Waiter waiter;
  const pthread_t thread = StartWaiter(&waiter, "held");
  Await(3, "fork");
  const pid_t child = fork();
  if (child == 0) {
    Say("child calling");
    TagAndSay("child: ", "child");
    _exit(0);
  }
  Say("forked %d", (int)child);
  pthread_join(thread, NULL);
  Say("ParseTag(held) -> %d \"%s\"", waiter.answer, waiter.result);
  SayHowChildEnded(child);
  return 0;
}

/* Keeps the terminal as a full-screen program keeps it: keys one by one,
 * VMIN=0, no echo, no output processing. */
static struct termios MakeRaw(void) {
  struct termios raw;
  tcgetattr(STDIN_FILENO, &raw);
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
  raw.c_oflag &= ~(tcflag_t)OPOST;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  line_end = "\r\n";
  Say("raw");
  return raw;
}

/* Says whether the terminal is still in `mode`. */
static void SayTerminalMode(const struct termios* mode) {
  struct termios now;
  tcgetattr(STDIN_FILENO, &now);
  Say("terminal mode %s", SameMode(mode, &now) ? "kept" : "changed");
}

/* Two processes of this host on one terminal, kept raw as a full-screen
 * program keeps it, each with a notice at once. */
static int TwoProcesses(void) {
  struct termios original;
  if (tcgetattr(STDIN_FILENO, &original) != 0) return 5;
  const struct termios raw = MakeRaw();
  const pid_t child = fork();
  const char* name = child == 0 ? "second" : "first";
  Await(child == 0 ? 4 : 3, name);
  Say("%s calling", name);
  TagAndSay("", name);
  if (child == 0) _exit(0);
  waitpid(child, NULL, 0);
  SayTerminalMode(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &original);
  return 0;
}

/* A child of this host ends (returns from main, the module loaded) while
 * another of its threads waits in a terminal notice; this process then
 * looks at the terminal's mode. */
static int EndDuringNotice(void) {
  struct termios original;
  if (tcgetattr(STDIN_FILENO, &original) != 0) return 5;
  const struct termios raw = MakeRaw();
  const pid_t child = fork();
  if (child == 0) {
    struct Waiter waiter;
    StartWaiter(&waiter, "left");
    Await(3, "end");
    exit(0);
  }
  SayHowChildEnded(child);
  SayTerminalMode(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &original);
  return 0;
}

/* A thread cancelled while it waits in a notice. */
static int CancelDuringNotice(void) {
  const int on_terminal = isatty(STDIN_FILENO);
  struct termios before_mode;
  if (on_terminal) before_mode = MakeRaw();
  char before[4096];
  Descriptors(before, sizeof before);

  struct Waiter waiter;
  const pthread_t thread = StartWaiter(&waiter, "cancelled");
  Await(3, "cancel");
  pthread_cancel(thread);
  Say("cancel sent");
  void* ended = NULL;
  pthread_join(thread, &ended);
  Say("thread %s, call %s: %d \"%s\"", ended == PTHREAD_CANCELED ? "cancelled" : "not cancelled",
      waiter.returned ? "returned" : "never returned", waiter.answer, waiter.result);

  char after[4096];
  Descriptors(after, sizeof after);
  if (strcmp(before, after) == 0) {
    Say("descriptors kept");
  } else {
    Say("descriptors before: %s", before);
    Say("descriptors after: %s", after);
  }
  if (on_terminal) SayTerminalMode(&before_mode);
  Say("zombies: %d", Zombies());
  TagAndSay("", "after");
  return 0;
}

int main(int argc, char** argv) {
  int argument = 1;
  const char* module = argc > argument ? argv[argument++] : NULL;
  int seccomp = 0;
  const char* sigint = NULL;
  for (; argument < argc && strncmp(argv[argument], "--", 2) == 0; ++argument) {
    if (strcmp(argv[argument], "--seccomp") == 0) {
      seccomp = 1;
    } else if (strcmp(argv[argument], "--sigint") == 0 && argument + 1 < argc) {
      sigint = argv[++argument];
    }
  }
  const char* action = argument < argc ? argv[argument] : NULL;
  if (module == NULL || action == NULL) {
    fprintf(stderr, "usage: life_host MODULE [--seccomp] [--sigint ignore|handle] ACTION\n");
    return 2;
  }
  if (seccomp) RefusePidfds();
  if (sigint != NULL && strcmp(sigint, "ignore") == 0) {
    signal(SIGINT, SIG_IGN);
  } else if (sigint != NULL) {
    /* As Python does: a handler, and system calls interrupted by it. */
    struct sigaction action_taken;
    memset(&action_taken, 0, sizeof action_taken);
    action_taken.sa_handler = CountInterrupt;
    sigaction(SIGINT, &action_taken, NULL);
  }

  void* library = dlopen(module, RTLD_NOW);
  if (library == NULL) {
    Say("cannot load: %s", dlerror());
    return 1;
  }
  parse_tag = (TovrelParseTagFn)dlsym(library, "ParseTag");
  Say("loaded");

  /* The module stays loaded from here on: every action ends without
   * unloading it, by returning from main. */
  if (strcmp(action, "return") == 0) {
    Say("calling");
    TagAndSay("", "return");
  } else if (strcmp(action, "big") == 0) {
    enum { kBig = 1 << 20 };
    char* tag = malloc(kBig + 1);
    memset(tag, 'x', kBig);
    tag[kBig] = '\0';
    char result[16];
    Say("calling");
    const int answer = Tag(tag, result);
    Say("ParseTag(big) -> %d \"%s\"", answer, result);
    free(tag);
  } else if (strcmp(action, "load-only") == 0) {
  } else if (strcmp(action, "fork-desktop") == 0) {
    return ForkDuringDesktopNotice();
  } else if (strcmp(action, "fork-terminal") == 0) {
    return ForkDuringTerminalNotice();
  } else if (strcmp(action, "two-processes") == 0) {
    return TwoProcesses();
  } else if (strcmp(action, "cancel") == 0) {
    return CancelDuringNotice();
  } else if (strcmp(action, "end-during-notice") == 0) {
    return EndDuringNotice();
  } else {
    Say("unknown action %s", action);
    return 2;
  }
  if (sigint != NULL && strcmp(sigint, "handle") == 0) Say("interrupts: %d", (int)interrupts);
  Say("zombies: %d", Zombies());
  return 0;
}
