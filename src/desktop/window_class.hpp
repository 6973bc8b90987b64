#pragma once

// The X11 window class of a window: SDL names the instance and the class
// alike, where the desktop expects the program's name as the instance.

#include <SDL.h>

namespace slx::desktop {

// Sets WM_CLASS to `instance` and `class_name` on an X11 window; other video
// drivers are left alone. Call it before the window is shown.
void set_x11_window_class(SDL_Window* window, const char* instance, const char* class_name);

}  // namespace slx::desktop
