// The window frame's dark or light look, following the user's app theme setting.
#ifndef KELBROOK_HOST_TITLE_BAR_THEME_H
#define KELBROOK_HOST_TITLE_BAR_THEME_H

#include <windows.h>

// Dark title bar when "AppsUseLightTheme" is 0, light for any other value, untouched when unset.
void ApplyTitleBarTheme(HWND window);

#endif
