// The X11 window's legacy title (WM_NAME). SDL writes it through the C
// library's multibyte conversion, which in the usual "C" locale stores the
// title's UTF-8 bytes labelled as Latin-1: every tool and older window
// manager that reads WM_NAME shows mojibake, while _NET_WM_NAME is right. The
// kit writes WM_NAME again as COMPOUND_TEXT, the ICCCM's form for text beyond
// Latin-1, converted from UTF-8 whatever the locale. libX11 is loaded at run
// time, as SDL itself does, so no X library is needed where X is not used.
#include "sdl_internal.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace sdlkit {

void write_x11_title(SDL_Window* window, const std::string& utf8) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    static void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return;
    using ToProperty = int (*)(Display*, char**, int, XICCEncodingStyle, XTextProperty*);
    using SetProperty = void (*)(Display*, Window, XTextProperty*, Atom);
    using Free = int (*)(void*);
    using Flush = int (*)(Display*);
    auto to_property = reinterpret_cast<ToProperty>(SDL_LoadFunction(lib, "Xutf8TextListToTextProperty"));
    auto set_property = reinterpret_cast<SetProperty>(SDL_LoadFunction(lib, "XSetTextProperty"));
    auto x_free = reinterpret_cast<Free>(SDL_LoadFunction(lib, "XFree"));
    auto flush = reinterpret_cast<Flush>(SDL_LoadFunction(lib, "XFlush"));
    if (!to_property || !set_property || !x_free || !flush) return;
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty property{};
    if (to_property(info.info.x11.display, list, 1, XCompoundTextStyle, &property) != Success) return;
    set_property(info.info.x11.display, info.info.x11.window, &property, XA_WM_NAME);
    x_free(property.value);
    flush(info.info.x11.display);
#else
    (void)window;
    (void)utf8;
#endif
}

}  // namespace sdlkit
