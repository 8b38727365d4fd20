/*
 * Sends real X pointer and key events through libX11 and libXtst, which are opened with dlopen at
 * run time so that no X headers or link-time dependency are needed. open() loads both libraries,
 * binds each needed symbol into an Api table and opens the default display, and the XInput it
 * returns owns both the table and the display. click and key flush after their events and then
 * pause so the Qt event loop can take them in before the caller's next step.
 */
#include "x_input.h"

#include <QCoreApplication>
#include <QTest>

#include <dlfcn.h>

// Holds the two library handles and the function pointers resolved from them; the destructor
// unloads whichever libraries were opened.
struct XInput::Api {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*flush)(void*) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    unsigned long (*keycodeToKeysym)(void*, unsigned char, int) = nullptr;
    int (*fakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;

    ~Api()
    {
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
};

namespace {

// Casts whatever dlsym finds to the pointer type F; because open() joins the calls with &&,
// binding stops at the first missing symbol.
template <class F>
bool bind(void* lib, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// Lets the program take in what the server sent.
void settle() { QTest::qWait(15); }

} // namespace

std::unique_ptr<XInput> XInput::open()
{
    auto api = std::make_unique<Api>();
    api->x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    api->xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    // If only one library opened, the Api's destructor still closes it when api goes out of scope.
    if (!api->x11 || !api->xtst)
        return nullptr;
    const bool ok = bind(api->x11, "XOpenDisplay", api->openDisplay)
                    && bind(api->x11, "XCloseDisplay", api->closeDisplay) && bind(api->x11, "XFlush", api->flush)
                    && bind(api->x11, "XKeysymToKeycode", api->keysymToKeycode)
                    && bind(api->x11, "XKeycodeToKeysym", api->keycodeToKeysym)
                    && bind(api->xtst, "XTestFakeMotionEvent", api->fakeMotion)
                    && bind(api->xtst, "XTestFakeButtonEvent", api->fakeButton)
                    && bind(api->xtst, "XTestFakeKeyEvent", api->fakeKey);
    if (!ok)
        return nullptr;
    // A null display name makes Xlib use the DISPLAY environment variable.
    void* display = api->openDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::unique_ptr<XInput>(new XInput(std::move(api), display));
}

XInput::XInput(std::unique_ptr<Api> api, void* display) : _api(std::move(api)), _display(display) {}

// This runs before _api is destroyed, so closeDisplay is still loaded when the display is closed.
XInput::~XInput()
{
    if (_display)
        _api->closeDisplay(_display);
}

void XInput::click(QPoint global)
{
    // Screen -1 means the current screen, and a delay of 0 sends each event at once; the pointer
    // moves first, then button 1 is pressed (1) and released (0).
    _api->fakeMotion(_display, -1, global.x(), global.y(), 0);
    _api->flush(_display);
    settle();
    _api->fakeButton(_display, 1, 1, 0);
    _api->flush(_display);
    settle();
    _api->fakeButton(_display, 1, 0, 0);
    _api->flush(_display);
    settle();
}

bool XInput::key(unsigned long keysym)
{
    // Keycode 0 means that no key in the current layout produces this keysym.
    const unsigned char code = _api->keysymToKeycode(_display, keysym);
    if (code == 0)
        return false;
    // Shift is needed when the key's unshifted keysym (index 0) differs: 'A' (0x41) shares its key
    // with 'a', index 0 gives 'a', so Shift_L is held around the press.
    const bool shift = _api->keycodeToKeysym(_display, code, 0) != keysym;
    const unsigned char shiftCode = _api->keysymToKeycode(_display, 0xffe1 /* Shift_L */);
    if (shift)
        _api->fakeKey(_display, shiftCode, 1, 0);
    _api->fakeKey(_display, code, 1, 0);
    _api->fakeKey(_display, code, 0, 0);
    if (shift)
        _api->fakeKey(_display, shiftCode, 0, 0);
    _api->flush(_display);
    settle();
    return true;
}

bool XInput::type(const QString& text)
{
    // Stops at the first character that cannot be typed; the characters before it have already
    // been sent.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        unsigned long keysym = 0;
        if (u == '\n')
            keysym = 0xff0d; // Return
        else if (u >= 0x20 && u < 0x7f)
            keysym = u; // printable ASCII keysyms are their code points
        else
            return false;
        if (!key(keysym))
            return false;
    }
    return true;
}
