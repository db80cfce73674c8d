/* Stands in for the notice window program beside a copy of the module, and
 * does not take its request. Beside it, "standin.mode" says how:
 *   silent        never reads anything and never shows a window
 *   close-linger  waits for its request to arrive, then closes every
 *                 descriptor it was given, unread, and stays
 * It writes its process id to "standin.pid" beside it first. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  char directory[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", directory, sizeof directory - 1);
  if (length <= 0) return 1;
  directory[length] = '\0';
  *strrchr(directory, '/') = '\0';

  char path[PATH_MAX + 32];
  char mode[32] = "";
  snprintf(path, sizeof path, "%s/standin.mode", directory);
  FILE* mode_file = fopen(path, "r");
  if (mode_file != NULL) {
    if (fgets(mode, sizeof mode, mode_file) == NULL) mode[0] = '\0';
    fclose(mode_file);
  }
  mode[strcspn(mode, "\n")] = '\0';

  snprintf(path, sizeof path, "%s/standin.pid.new", directory);
  FILE* pid_file = fopen(path, "w");
  if (pid_file == NULL) return 1;
  fprintf(pid_file, "%d\n", (int)getpid());
  fclose(pid_file);
  char final_path[PATH_MAX + 32];
  snprintf(final_path, sizeof final_path, "%s/standin.pid", directory);
  rename(path, final_path);

  if (strcmp(mode, "close-linger") == 0) {
    /* The request comes through a socket; whichever descriptor it is. */
    struct pollfd sockets[64];
    nfds_t count = 0;
    for (int fd = 0; fd < 256 && count < 64; ++fd) {
      struct stat status;
      if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode)) {
        sockets[count].fd = fd;
        sockets[count].events = POLLIN;
        ++count;
      }
    }
    if (count > 0) poll(sockets, count, -1);
    for (int fd = 0; fd < 1024; ++fd) close(fd);
  }
  for (;;) pause();
}
