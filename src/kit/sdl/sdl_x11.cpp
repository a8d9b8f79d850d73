// What the kit does for X11 itself. The window's legacy title (WM_NAME). SDL writes it through the C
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

#include <cstring>
#endif

namespace sdlkit {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

void* x11_library() {
    static void* lib = SDL_LoadObject("libX11.so.6");
    return lib;
}

template <typename Fn>
Fn x11_function(const char* name) {
    void* lib = x11_library();
    return lib ? reinterpret_cast<Fn>(SDL_LoadFunction(lib, name)) : nullptr;
}

}  // namespace
#endif

// Fullscreen on X11 is the window manager's job (_NET_WM_STATE_FULLSCREEN).
// With none running, SDL asks anyway, takes the display's size as granted
// and draws the picture for it into a window that stayed as it was: only a
// shifted corner shows. A window manager that can answers says so on the
// root window: a live _NET_SUPPORTING_WM_CHECK and the state in _NET_SUPPORTED.
bool window_manager_fullscreens(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using RootOf = Window (*)(Display*);
    using Free = int (*)(void*);
    auto intern = x11_function<InternAtom>("XInternAtom");
    auto get = x11_function<GetProperty>("XGetWindowProperty");
    auto root_of = x11_function<RootOf>("XDefaultRootWindow");
    auto x_free = x11_function<Free>("XFree");
    if (!intern || !get || !root_of || !x_free) return true;  // cannot tell: leave it to SDL
    Display* d = info.info.x11.display;
    // One window id held by `holder` under `property`, or 0.
    auto window_in = [&](Window holder, const char* property) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (get(d, holder, intern(d, property, False), 0, 1, False, XA_WINDOW, &type, &format, &n, &left, &data) ==
                Success &&
            data && type == XA_WINDOW && format == 32 && n == 1)
            w = *reinterpret_cast<Window*>(data);
        if (data) x_free(data);
        return w;
    };
    const Window root = root_of(d);
    const Window check = window_in(root, "_NET_SUPPORTING_WM_CHECK");
    // A window manager that went away leaves the property behind: the window
    // it names must name itself.
    if (!check || window_in(check, "_NET_SUPPORTING_WM_CHECK") != check) return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom wanted = intern(d, "_NET_WM_STATE_FULLSCREEN", False);
    if (get(d, root, intern(d, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM, &type, &format, &n, &left,
            &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < n && !found; ++i) found = atoms[i] == wanted;
    }
    if (data) x_free(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

// Mesa draws on the GPU through the X server's DRI3 or DRI2; a server that
// offers neither (Xvfb, a machine without a GPU) leaves OpenGL to Mesa's
// rasteriser on the CPU. Asked before any OpenGL renderer is made, since
// making one loads that rasteriser: 600 MB more address space, and a crash
// inside it when that much cannot be had.
bool x11_gl_on_cpu_only(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
    auto query = x11_function<QueryExtension>("XQueryExtension");
    if (!query) return false;
    int opcode = 0, event = 0, error = 0;
    Display* d = info.info.x11.display;
    return !query(d, "DRI3", &opcode, &event, &error) && !query(d, "DRI2", &opcode, &event, &error);
#else
    (void)window;
    return false;
#endif
}

void write_x11_title(SDL_Window* window, const std::string& utf8) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* lib = x11_library();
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
