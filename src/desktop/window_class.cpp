/*
 * Sets an X11 window's WM_CLASS through XSetClassHint, looked up once in the libX11 that is
 * already loaded, using the display and window that SDL reports. On another subsystem, or without
 * that library, it does nothing.
 */
#include "desktop/window_class.hpp"

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace slx::desktop {
namespace {

using SetClassHint = int (*)(Display*, ::Window, XClassHint*);

// SDL opened Xlib itself at run time; its function is taken from there.
SetClassHint xlib_set_class_hint() {
    static const SetClassHint function = [] {
        // RTLD_NOLOAD only finds a libX11 that is already loaded and never loads one.
        void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return xlib ? reinterpret_cast<SetClassHint>(::dlsym(xlib, "XSetClassHint")) : nullptr;
    }();
    return function;
}

}  // namespace

void set_x11_window_class(SDL_Window* window, const char* instance, const char* class_name) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const SetClassHint set_class_hint = xlib_set_class_hint();
    if (!set_class_hint) return;
    XClassHint hint{const_cast<char*>(instance), const_cast<char*>(class_name)};
    set_class_hint(info.info.x11.display, info.info.x11.window, &hint);
}

}  // namespace slx::desktop
