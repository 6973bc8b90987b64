// Loaded into the player by scripted_runs_test.py: the disk sync of a
// temporary ".tmp" copy inside the folder SLX_STALLED_FOLDER names never
// returns, as on a network folder that stopped answering. Every other sync
// goes through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int stalls(int fd) {
    const char* folder = getenv("SLX_STALLED_FOLDER");
    if (!folder || !*folder) return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 4) return 0;
    target[n] = '\0';
    const size_t length = strlen(folder);
    return strncmp(target, folder, length) == 0 && target[length] == '/' && strchr(target + length + 1, '/') == NULL &&
           strcmp(target + n - 4, ".tmp") == 0;
}

int fdatasync(int fd) {
    static int (*real_fdatasync)(int);
    if (!real_fdatasync) real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    if (stalls(fd))
        for (;;) pause();
    return real_fdatasync(fd);
}
