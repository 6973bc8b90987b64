/* Loaded into the player by bench/startup.sh (LD_PRELOAD): notes the
 * monotonic time at which the window first shows a picture. It wraps
 * SDL_UpdateWindowSurface, the call that puts a finished frame on the
 * window, and writes the time in nanoseconds to $SLX_PROBE_OUT once: at the
 * first frame, or with SLX_PROBE_GREEN=1 at the first frame whose pixel at
 * the middle of the upper third is green (the test card's green bar). */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int noted;

static int wanted_picture(SDL_Window* window) {
    const char* green = getenv("SLX_PROBE_GREEN");
    if (!green || green[0] != '1') return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || !surface->pixels || surface->format->BytesPerPixel != 4) return 0;
    const int x = surface->w / 2, y = surface->h / 3;
    const Uint32 pixel = *(const Uint32*)((const Uint8*)surface->pixels + (size_t)y * surface->pitch + (size_t)x * 4);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return g > 120 && r < 90 && b < 90;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*);
    if (!real) real = (int (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    if (!noted && wanted_picture(window)) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const char* out = getenv("SLX_PROBE_OUT");
        FILE* file = out ? fopen(out, "w") : NULL;
        if (file) {
            fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            fclose(file);
        }
        noted = 1;
    }
    return real(window);
}
