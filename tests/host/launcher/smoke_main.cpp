// kelbrook_rental_smoke: the Linux program's own start-up (runLauncher) with a driver that, once the
// first frame is drawn, signs in through the window with real X pointer and key events and checks
// that the shop frame appears. Run under an X server (Xvfb) with the sandbox service on
// 127.0.0.1:8000, where the program's built-in service address points.
//
//   kelbrook_rental_smoke            exit 0 when the shop frame appeared, 1 otherwise
//   kelbrook_rental_smoke --bench    also prints timings and resident memory (see bench/ui_startup.sh)
//   kelbrook_rental_smoke --shots D  also saves pictures of the X screen in folder D (ImageMagick's
//                                    import): sign-in at 1280 and 800 wide, then the shop frame
//   kelbrook_rental_smoke --data D   runs the app library and assets of data folder D instead of the
//                                    build tree's, and prints which engine library was loaded (the
//                                    package test runs an unpacked package this way)

#include "launcher.h"
#include "x_input.h"

#include "kelbrook_engine_app.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr const char* kAccount = "counter@sharma-tools.in"; // the demo account with one shop

int g_result = 1;
bool g_bench = false;
QString g_shots;
std::string g_data = KELBROOK_RUNTIME_DATA;

// A picture of the whole X screen (the window sits at its top-left corner).
void shoot(const QString& name)
{
    if (g_shots.isEmpty())
        return;
    QTest::qWait(300); // let the frame settle
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), g_shots + QLatin1Char('/') + name});
}

long long realtimeNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string demoPassword(const std::string& identifier)
{
    std::ifstream in(KELBROOK_DEMO_SEED);
    const auto seed = nlohmann::json::parse(in, nullptr, false);
    if (seed.is_discarded() || !seed.contains("accounts"))
        return {};
    for (const auto& account : seed["accounts"])
        if (account.value("identifier", "") == identifier)
            return account.value("password", "");
    return {};
}

template <class T = QWidget>
T* visibleChild(QWidget* root, const char* key)
{
    for (T* w : root->findChildren<T*>(QString::fromLatin1(key)))
        if (w->isVisible())
            return w;
    return nullptr;
}

bool waitFor(const std::function<bool()>& condition, int ms) { return QTest::qWaitFor(condition, ms); }

// The file of the engine library that the dynamic linker chose for this process.
std::string engineLibraryFile()
{
    Dl_info info{};
    void* entry = dlsym(RTLD_DEFAULT, "KelbrookEngineCreate");
    if (!entry || !dladdr(entry, &info) || !info.dli_fname)
        return "(unknown)";
    return info.dli_fname;
}

void finish(QWidget* view, int result, const char* message)
{
    g_result = result;
    std::printf("%s\n", message);
    std::fflush(stdout);
    view->close();
}

void drive(KelbrookViewControllerRef controller)
{
    QWidget* view = kelbrook::engine::viewWidget(KelbrookViewControllerGetView(controller));
    if (!view)
        return;
    view->activateWindow();
    waitFor([&] { return QApplication::activeWindow() == view; }, 5000);

    QLineEdit* identifier = nullptr;
    QLineEdit* password = nullptr;
    if (!waitFor(
            [&] {
                identifier = visibleChild<QLineEdit>(view, "login_identifier");
                password = visibleChild<QLineEdit>(view, "login_password");
                return identifier && password;
            },
            10000))
        return finish(view, 1, "FAIL: the sign-in screen did not show its fields");

    if (!g_shots.isEmpty()) {
        shoot(QStringLiteral("sign_in_1280.png"));
        view->resize(800, 720);
        shoot(QStringLiteral("sign_in_800.png"));
        view->resize(1280, 720);
        QTest::qWait(100);
    }

    auto input = XInput::open();
    if (!input)
        return finish(view, 1, "FAIL: no XTEST input on this display");
    const std::string secret = demoPassword(kAccount);
    if (secret.empty())
        return finish(view, 1, "FAIL: the demo account is not in the sandbox seed");

    input->click(identifier->mapToGlobal(identifier->rect().center()));
    if (!waitFor([&] { return QApplication::focusWidget() == identifier; }, 3000))
        return finish(view, 1, "FAIL: a click did not focus the identifier field");
    input->type(QString::fromLatin1(kAccount));
    input->click(password->mapToGlobal(password->rect().center()));
    if (!waitFor([&] { return QApplication::focusWidget() == password; }, 3000))
        return finish(view, 1, "FAIL: a click did not focus the password field");
    if (!input->type(QString::fromStdString(secret)))
        return finish(view, 1, "FAIL: the password has characters the keyboard cannot type");

    // Timed from the Return key: typing waits for each key's events, so the sign-in can end inside it.
    const long long started = realtimeNs();
    input->type(QStringLiteral("\n"));
    QWidget* title = nullptr;
    if (!waitFor([&] { return (title = visibleChild(view, "shop_title")) != nullptr; }, 20000)) {
        auto* error = visibleChild<QLabel>(view, "login_error");
        std::printf("login_error: %s\n", error ? qPrintable(error->text()) : "(none)");
        QStringList shown;
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->isVisible() && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                shown << w->objectName();
        std::printf("shown: %s\n", qPrintable(shown.join(QLatin1Char(' '))));
        return finish(view, 1, "FAIL: the shop frame did not appear after signing in");
    }
    auto* label = qobject_cast<QLabel*>(title);
    std::printf("shop frame shown, title \"%s\"\n", label ? qPrintable(label->text()) : "");
    shoot(QStringLiteral("shop_1280.png"));
    if (!g_shots.isEmpty()) {
        view->resize(800, 720);
        shoot(QStringLiteral("shop_800.png"));
    }
    if (g_bench) {
        std::printf("sign_in_to_shop_frame_ms=%.1f\n", (realtimeNs() - started) / 1e6);
        QTest::qWait(2000); // let the dashboard load and settle
        std::printf("rss_after_sign_in_kb=%ld\n", residentKb());
    }
    finish(view, 0, "PASS");
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bench")
            g_bench = true;
        else if (arg == "--shots" && i + 1 < argc)
            g_shots = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--data" && i + 1 < argc) {
            g_data = argv[++i];
            std::printf("engine library: %s\n", engineLibraryFile().c_str());
        }
    }

    LaunchOptions options;
    options.dataFolder = g_data;
    options.onFirstFrame = [](KelbrookViewControllerRef controller) {
        if (g_bench) {
            std::printf("first_frame_realtime_ns=%lld\n", realtimeNs());
            std::printf("rss_first_frame_kb=%ld\n", residentKb());
            std::fflush(stdout);
        }
        QTimer::singleShot(0, [controller] { drive(controller); });
    };
    // Every wait of the driver is bounded, so a start that hangs fails rather than hangs.
    const int rc = runLauncher(options);
    return rc != 0 ? rc : g_result;
}
