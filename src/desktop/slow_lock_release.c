// Loaded into the player by update_window_test.sh: closing the instance
// lock waits a little first, so a new version started before the lock is
// released finds it still held instead of winning the race by chance. Only
// the player itself waits: a child between fork and exec closes its copy
// at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int ends_with(const char* text, ssize_t length, const char* tail) {
    const size_t n = strlen(tail);
    return length >= (ssize_t)n && strcmp(text + length - n, tail) == 0;
}

// The new version's shell inherits this library too; it must not wait.
static pid_t player = -1;

__attribute__((constructor)) static void remember_player(void) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    if (ends_with(exe, n, "/solvane")) player = getpid();
}

int close(int fd) {
    static int (*real_close)(int);
    if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (getpid() != player) return real_close(fd);
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        if (ends_with(target, n, "/instance.lock")) {
            const struct timespec pause = {1, 0};
            nanosleep(&pause, NULL);
        }
    }
    return real_close(fd);
}
