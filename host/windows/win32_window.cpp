/*
 * A base for top-level windows. It registers one shared window class on first Open, creates a
 * window scaled for the monitor's DPI, links the window handle back to this object through the
 * creation parameter, and sends messages to the virtual HandleMessage. Subclasses hook in through
 * AfterCreate, run once the window exists and its title bar is themed, and BeforeDestroy, run at
 * the start of every Teardown. Teardown runs from Open, from WM_DESTROY and from the destructor. A
 * static count of live objects decides when the class is unregistered. Adopted content is kept
 * filling the client area and gets focus on activation.
 */
#include "win32_window.h"

#include "kelbrook_engine.h"
#include "resource.h"
#include "title_bar_theme.h"

// Counts constructed objects, not open windows; the class is unregistered only when a Teardown
// sees it at 0.
int Win32Window::liveWindowCount = 0;
bool Win32Window::classRegistered = false;

namespace {

// 96 DPI means scale 1; a 144 DPI monitor gives 1.5.
constexpr double kBaseDpi = 96.0;

// A logical coordinate at the given scale, cut towards zero.
int Scale(int value, double scale) { return static_cast<int>(value * scale); }

// Lets the system scale the frame and title bar with the monitor's DPI where it offers that.
void EnableFrameDpiScaling(HWND window)
{
    // EnableNonClientDpiScaling is looked up at run time; where it is missing, the frame is left
    // unscaled.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window() { ++liveWindowCount; }

// The count drops before Teardown so the last object destroyed also unregisters the class; inside
// the destructor Teardown reaches only the base BeforeDestroy.
Win32Window::~Win32Window()
{
    --liveWindowCount;
    Teardown();
}

const wchar_t* Win32Window::ClassName() { return L"CORVANE_RUNNER_WIN32_WINDOW"; }

void Win32Window::RegisterWindowClass()
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = ClassName();
    RegisterClassW(&windowClass);
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size)
{
    // Reopening first destroys any earlier window of this object.
    Teardown();

    if (!classRegistered) {
        RegisterWindowClass();
        classRegistered = true;
    }

    const POINT target{origin.x, origin.y};
    // The monitor is chosen from the unscaled origin; the origin and size are then multiplied, so
    // 1280 at 1.25 becomes 1600 and 10 at 1.75 becomes 17.
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = KelbrookEngineGetMonitorDpi(monitor) / kBaseDpi;

    // The size covers the whole window, frame included; without WS_VISIBLE the window starts
    // hidden, and this reaches WindowProcedure as the creation parameter.
    HWND window = CreateWindowExW(0, ClassName(), title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplyTitleBarTheme(window);
    // Open fails when the subclass's AfterCreate fails.
    return AfterCreate();
}

bool Win32Window::ShowNormally() { return ShowWindow(windowHandle, SW_SHOWNORMAL) != FALSE; }

void Win32Window::SetQuitWhenClosed(bool quit) { quitWhenClosed = quit; }

RECT Win32Window::GetClientArea() const
{
    RECT area{};
    GetClientRect(windowHandle, &area);
    return area;
}

void Win32Window::AdoptContent(HWND content)
{
    contentWindow = content;
    SetParent(content, windowHandle);
    const RECT area = GetClientArea();
    // The content is resized to fill the client area right away, so it is correct before the first
    // WM_SIZE.
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

void Win32Window::Teardown()
{
    // BeforeDestroy runs while the handle is still valid, and even when no window exists.
    BeforeDestroy();
    if (windowHandle) {
        HWND window = windowHandle;
        DestroyWindow(window);
        windowHandle = nullptr;
    }
    // The class is unregistered only when no Win32Window object remains.
    if (liveWindowCount == 0) {
        UnregisterClassW(ClassName(), GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
        // The owner pointer is stored at WM_NCCREATE; messages that arrive before it find no
        // pointer and go to DefWindowProcW.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        // Called here because the system accepts this request only while it handles WM_NCCREATE.
        EnableFrameDpiScaling(window);
        auto* owner = static_cast<Win32Window*>(creation->lpCreateParams);
        // windowHandle is set before CreateWindowExW returns, so AfterCreate and early handlers
        // can use it.
        if (owner)
            owner->windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* owner = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return owner->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Clearing the handle first stops the nested Teardown from calling DestroyWindow on a
        // window that is already being destroyed.
        windowHandle = nullptr;
        Teardown();
        // Only a window marked with SetQuitWhenClosed ends the message loop when closed.
        if (quitWhenClosed)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        if (!suggested)
            return 0;
        // Follows the rectangle the system suggests for the new DPI, which keeps the window's
        // logical size.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE:
        if (contentWindow) {
            const RECT area = GetClientArea();
            // Keeps the adopted content filling the client area after every resize.
            MoveWindow(contentWindow, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;

    case WM_ACTIVATE:
        // Gives focus back to the content each time the frame is activated.
        if (contentWindow)
            SetFocus(contentWindow);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // Re-reads the user's theme setting so the title bar follows a change made while the
        // program runs.
        ApplyTitleBarTheme(window);
        return 0;

    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// The base accepts every creation; subclasses add their content here.
bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}
