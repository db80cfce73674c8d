/* The driver's eyes and hands on the X server: finds notice windows, presses
 * keys in them through XTEST, and asks a window's program whether it is alive
 * (the _NET_WM_PING a window manager sends, answered by the program's own
 * event loop).
 *
 *   x_windows find TITLE SECONDS [PID...]   waits for a viewable top-level
 *       window titled TITLE whose program is none of PID; prints "WINDOW PID"
 *   x_windows press WINDOW KEYSYM           focuses it and types the key
 *   x_windows ping WINDOW SECONDS           exits 0 once the program answers
 *   x_windows gone WINDOW SECONDS           exits 0 once it is no longer viewable
 * DISPLAY names the server. Exit status 1: not within SECONDS; 2: misuse. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int IgnoreErrors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0; /* windows come and go while they are looked at */
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void Pause(void) {
  poll(NULL, 0, 20);
}

static int Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

static int Title(Display* display, Window window, char* title, size_t size) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* value = NULL;
  title[0] = '\0';
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 4096,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &items,
                         &left, &value) != Success ||
      value == NULL) {
    return 0;
  }
  snprintf(title, size, "%.*s", (int)items, (const char*)value);
  XFree(value);
  return 1;
}

static long Process(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* value = NULL;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &left, &value) == Success &&
      value != NULL) {
    if (items == 1) pid = (long)*(unsigned long*)value;
    XFree(value);
  }
  return pid;
}

static int Find(Display* display, const char* title, double seconds, char** excluded,
                int excluded_count) {
  const double deadline = Now() + seconds;
  do {
    Window root = 0;
    Window parent = 0;
    Window* children = NULL;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        char found[4096];
        if (!Viewable(display, children[i]) || !Title(display, children[i], found, sizeof found) ||
            strcmp(found, title) != 0) {
          continue;
        }
        const long pid = Process(display, children[i]);
        int known = pid == 0;
        for (int e = 0; e < excluded_count; ++e) known |= atol(excluded[e]) == pid;
        if (known) continue;
        printf("%lu %ld\n", (unsigned long)children[i], pid);
        XFree(children);
        return 0;
      }
      if (children != NULL) XFree(children);
    }
    Pause();
  } while (Now() < deadline);
  return 1;
}

/* Sends a ping and waits for its answer, which the program sends to the root
 * window. */
static int Ping(Display* display, Window window, double seconds) {
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  static long serial = 1000;
  const long stamp = ++serial;
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)ping;
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = (long)window;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  const double deadline = Now() + seconds;
  while (Now() < deadline) {
    while (XPending(display) > 0) {
      XEvent answer;
      XNextEvent(display, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          (Atom)answer.xclient.data.l[0] == ping && answer.xclient.data.l[1] == stamp &&
          (Window)answer.xclient.data.l[2] == window) {
        return 0;
      }
    }
    struct pollfd ready = {ConnectionNumber(display), POLLIN, 0};
    poll(&ready, 1, 50);
  }
  return 1;
}

static int Press(Display* display, Window window, const char* key_name) {
  const KeySym key = XStringToKeysym(key_name);
  const KeyCode code = key == NoSymbol ? 0 : XKeysymToKeycode(display, key);
  if (code == 0) return 2;
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  /* The program has taken in the focus change once it answers a ping sent
   * after it. */
  if (Ping(display, window, 20) != 0) return 1;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  return 0;
}

static int Gone(Display* display, Window window, double seconds) {
  const double deadline = Now() + seconds;
  do {
    if (!Viewable(display, window)) return 0;
    Pause();
  } while (Now() < deadline);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: x_windows find|press|ping|gone ...\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "x_windows: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  int status = 2;
  if (strcmp(argv[1], "find") == 0) {
    status = Find(display, argv[2], atof(argv[3]), argv + 4, argc - 4);
  } else if (strcmp(argv[1], "press") == 0) {
    status = Press(display, (Window)strtoul(argv[2], NULL, 0), argv[3]);
  } else if (strcmp(argv[1], "ping") == 0) {
    status = Ping(display, (Window)strtoul(argv[2], NULL, 0), atof(argv[3]));
  } else if (strcmp(argv[1], "gone") == 0) {
    status = Gone(display, (Window)strtoul(argv[2], NULL, 0), atof(argv[3]));
  }
  XCloseDisplay(display);
  return status;
}
