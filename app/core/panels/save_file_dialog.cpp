/*
 * Shows the Windows save dialog through COM for the question's title, filters, default suffix and
 * suggested path, and returns the chosen path with the index of the picked filter; elsewhere
 * systemSaveDialogAvailable is false and askSaveFile returns nullopt. askSaveFile finds the owner
 * window, initialises COM around showDialog and then gives the keyboard back to the Qt view.
 * showDialog sets the options and filters, offers the folder and name, attaches a CentringEvents
 * sink for the length of Show and reads the path through chosenPath. Held releases each COM object
 * when its scope ends.
 */
#include "core/panels/save_file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#ifdef _WIN32
#  include <windows.h>

#  include <shobjidl.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

namespace kelbrook {

QString systemFilterPatterns(const QString& filter)
{
    // Captures the last bracketed group at the end of the filter, holding no brackets of its own.
    static const QRegularExpression inBrackets(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = inBrackets.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1).simplified() : QString();
    if (patterns.isEmpty())
        return QStringLiteral("*.*");
    // e.g. "Tables (*.csv  *.tsv)" is simplified to "*.csv *.tsv" and becomes "*.csv;*.tsv"; a
    // filter with no patterns gives "*.*".
    return patterns.split(QLatin1Char(' ')).join(QLatin1Char(';'));
}

#ifndef _WIN32

bool systemSaveDialogAvailable() { return false; }

std::optional<SaveFileAnswer> askSaveFile(QWidget*, const SaveFileQuestion&) { return std::nullopt; }

#else

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

// Puts the dialog's window in the middle of its owner's (within the owner's screen's work area).
void centreOn(HWND dialog, HWND owner)
{
    RECT box{};
    RECT over{};
    if (!GetWindowRect(dialog, &box) || !GetWindowRect(owner, &over))
        return;
    const LONG width = box.right - box.left;
    const LONG height = box.bottom - box.top;
    // e.g. an owner from 0 to 1000 and a dialog 400 wide give x = (1000 - 400) / 2 = 300.
    LONG x = over.left + ((over.right - over.left) - width) / 2;
    LONG y = over.top + ((over.bottom - over.top) - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        // Clamped into the work area; a dialog wider than it gets the work area's left edge, since
        // max is applied last.
        x = std::max(work.left, std::min(x, work.right - width));
        y = std::max(work.top, std::min(y, work.bottom - height));
    }
    // Moves only: size, z-order and activation stay as they are.
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres the dialog on its owner the first time it tells of a folder, which it does as it opens.
class CentringEvents final : public IFileDialogEvents {
public:
    explicit CentringEvents(HWND owner) : _owner(owner) {}
    virtual ~CentringEvents() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Only IUnknown and IFileDialogEvents are served, each with a new reference.
        if (id == __uuidof(IUnknown) || id == __uuidof(IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&_references);
        // The object frees itself when its last reference goes.
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override
    {
        // Placed once: later folder changes by the user do not move the dialog again.
        if (_placed || !_owner)
            return S_OK;
        IOleWindow* window = nullptr;
        // The dialog's window handle comes through IOleWindow; without it the dialog stays where
        // Windows put it.
        if (FAILED(dialog->QueryInterface(IID_PPV_ARGS(&window))))
            return S_OK;
        HWND own = nullptr;
        if (SUCCEEDED(window->GetWindow(&own)) && own) {
            centreOn(own, _owner);
            _placed = true;
        }
        window->Release();
        return S_OK;
    }
    // The remaining events return S_OK and leave the dialog's own handling unchanged.
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override { return S_OK; }

private:
    // Starts at one for the creator, which drops it after Show.
    LONG _references = 1;
    HWND _owner;
    bool _placed = false;
};

// Releases a COM object when the scope ends.
template <typename T>
struct Held {
    T* object = nullptr;
    ~Held()
    {
        if (object)
            object->Release();
    }
};

// The widget's window (a child of the host's window in the Windows program) and the top window
// over it, which owns the dialog.
struct Windows {
    HWND view = nullptr;
    HWND top = nullptr;
};

Windows windowsOf(QWidget* parent)
{
    // No parent: the active window owns the dialog and there is no view to refocus.
    if (!parent)
        return {nullptr, GetActiveWindow()};
    const auto view = reinterpret_cast<HWND>(parent->window()->winId());
    // GA_ROOT climbs to the top-level window; failing that the view itself is the owner.
    const HWND root = view ? GetAncestor(view, GA_ROOT) : nullptr;
    return {view, root ? root : view};
}

// Windows gives the focus back to the top window when the dialog closes; the view is taken the
// focus away from and given it again so that Qt hears of it (as after Qt's own modal dialogs).
void giveKeysBack(const Windows& windows)
{
    if (!windows.top || !IsWindow(windows.top))
        return;
    if (GetForegroundWindow() != windows.top)
        SetForegroundWindow(windows.top);
    if (!windows.view || windows.view == windows.top || !IsWindow(windows.view))
        return;
    // Setting the focus to the top window first makes the move to the view a real change that Qt
    // is told of.
    SetFocus(windows.top);
    SetFocus(windows.view);
}

void offerFolderAndName(IFileSaveDialog* dialog, const QString& suggestedPath)
{
    const QFileInfo suggested(suggestedPath);
    const QString folder = QDir::toNativeSeparators(suggested.absolutePath());
    Held<IShellItem> item;
    // A bare file name has the path ".", and then no folder is set and the dialog picks its own.
    if (!suggested.path().isEmpty() && suggested.path() != QStringLiteral(".")
        && SUCCEEDED(SHCreateItemFromParsingName(wide(folder).c_str(), nullptr, IID_PPV_ARGS(&item.object))))
        dialog->SetFolder(item.object);
    dialog->SetFileName(wide(suggested.fileName()).c_str());
}

std::optional<QString> chosenPath(IFileSaveDialog* dialog)
{
    Held<IShellItem> result;
    if (FAILED(dialog->GetResult(&result.object)))
        return std::nullopt;
    PWSTR text = nullptr;
    // SIGDN_FILESYSPATH yields a file system path only; the string is copied before CoTaskMemFree
    // releases it.
    if (FAILED(result.object->GetDisplayName(SIGDN_FILESYSPATH, &text)) || !text)
        return std::nullopt;
    const QString path = QDir::fromNativeSeparators(QString::fromWCharArray(text));
    CoTaskMemFree(text);
    return path;
}

std::optional<SaveFileAnswer> showDialog(HWND owner, const SaveFileQuestion& question)
{
    Held<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.object))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.object->GetOptions(&options);
    // Adds to the dialog's own options: an overwrite prompt, file system items only, an existing
    // folder, and no change of the process's current directory.
    dialog.object->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST
                              | FOS_NOCHANGEDIR);
    dialog.object->SetTitle(wide(question.title).c_str());
    // The two vectors hold the strings the filter specs point into, for as long as showDialog
    // runs.
    std::vector<std::wstring> names;
    std::vector<std::wstring> patterns;
    for (const QString& filter : question.filters) {
        names.push_back(wide(filter));
        patterns.push_back(wide(systemFilterPatterns(filter)));
    }
    std::vector<COMDLG_FILTERSPEC> types;
    for (std::size_t i = 0; i < names.size(); ++i)
        types.push_back({names[i].c_str(), patterns[i].c_str()});
    if (!types.empty()) {
        dialog.object->SetFileTypes(static_cast<UINT>(types.size()), types.data());
        // The dialog counts file types from 1, so this selects the first filter.
        dialog.object->SetFileTypeIndex(1);
    }
    if (!question.defaultSuffix.isEmpty())
        dialog.object->SetDefaultExtension(wide(question.defaultSuffix).c_str());
    offerFolderAndName(dialog.object, question.suggestedPath);

    // Its one reference is dropped after Show, once the dialog is unadvised.
    auto* events = new CentringEvents(owner);
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog.object->Advise(events, &cookie));
    const HRESULT shown = dialog.object->Show(owner);
    if (advised)
        dialog.object->Unadvise(cookie);
    events->Release();
    if (FAILED(shown))
        return std::nullopt; // cancelled (ERROR_CANCELLED), or the dialog could not open
    std::optional<QString> path = chosenPath(dialog.object);
    if (!path)
        return std::nullopt;
    UINT type = 1;
    dialog.object->GetFileTypeIndex(&type);
    // The dialog's 1-based index becomes 0-based, e.g. 2 of 3 filters gives 1; an index out of
    // range gives 0.
    const qsizetype picked = type >= 1 && type <= static_cast<UINT>(question.filters.size()) ? type - 1 : 0;
    return SaveFileAnswer{*path, picked};
}

} // namespace

bool systemSaveDialogAvailable() { return true; }

std::optional<SaveFileAnswer> askSaveFile(QWidget* parent, const SaveFileQuestion& question)
{
    const Windows windows = windowsOf(parent);
    // A thread already initialised the same way reports S_FALSE, which counts as success and is
    // balanced by CoUninitialize; a failure skips it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::optional<SaveFileAnswer> answer = showDialog(windows.top, question);
    if (SUCCEEDED(com))
        CoUninitialize();
    // Runs whether or not a file was chosen, since the dialog took the focus either way.
    giveKeysBack(windows);
    return answer;
}

#endif

} // namespace kelbrook
