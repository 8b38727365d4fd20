// The program's top-level window: class registration, DPI-scaled creation and the message handling
// that every main window shares. Subclasses hook in through the virtual operations.
#ifndef KELBROOK_HOST_WIN32_WINDOW_H
#define KELBROOK_HOST_WIN32_WINDOW_H

#include <windows.h>

#include <string>

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden, at origin/size given in logical units (96 DPI) scaled by the DPI of
    // the monitor nearest to the origin; true when the window exists and AfterCreate succeeded.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);

    // Shows the window in its normal state; gives whether it was visible before.
    bool ShowNormally();

    // Whether destroying the window posts the quit message that ends the message loop.
    void SetQuitWhenClosed(bool quitWhenClosed);

    // Makes content a child filling the client area and gives it the keyboard focus.
    void AdoptContent(HWND content);

    // Destroys the window if it still exists; the last window object also unregisters the class.
    void Teardown();

    HWND GetHandle() const { return windowHandle; }
    RECT GetClientArea() const;

    // The window class's name.
    static const wchar_t* ClassName();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool AfterCreate();
    virtual void BeforeDestroy();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void RegisterWindowClass();

    bool quitWhenClosed = false;
    HWND windowHandle = nullptr;
    HWND contentWindow = nullptr;

    static int liveWindowCount;
    static bool classRegistered;
};

#endif
