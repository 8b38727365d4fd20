// The application library's entry point, called by the UI engine once its view exists.

#include "kelbrook_app.h"

#include "core/database/app_database.h"
#include "core/session/gate_controller.h"
#include "core/state/provider_container.h"
#include "core/theme/material_icons.h"

#include "kelbrook_engine_app.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

namespace kelbrook {
namespace {

// The root the engine shows: the one app-wide state container (no overrides) with KelbrookApp in it.
// The app goes before the container, so that nothing of it outlives the providers it watches.
class AppScope : public QWidget {
public:
    AppScope() : _container(std::make_unique<ProviderContainer>())
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _app = new KelbrookApp(*_container, this);
        layout->addWidget(_app);
        // The user's close of the window goes through the app (drafts not sent yet are named first).
        kelbrook::engine::setCloseRequestHandler(
            [app = QPointer<KelbrookApp>(_app)] { return !app || app->closeRequested(); });
        connect(_app, &KelbrookApp::closeApproved, this, [] { kelbrook::engine::closeWindow(); });
    }

    ~AppScope() override
    {
        kelbrook::engine::setCloseRequestHandler({});
        delete _app;
        _app = nullptr;
        // A call still in flight (a page's list, the day's figures) keeps the service client alive
        // through the task awaiting it; ending the calls lets those tasks finish and let go.
        if (_container->exists(shopApiProvider))
            _container->read(shopApiProvider)->abortCalls();
        // The container's service client ends the calls still in flight; the sockets they close are
        // handed to deleteLater, and no event loop runs after this: they go now.
        _container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::unique_ptr<ProviderContainer> _container;
    KelbrookApp* _app = nullptr;
};

// What the app needs from the platform, registered with the engine before the app starts: the
// documents folder is the one the database lives in (empty when the system has none). A failure is
// reported on the console and start-up goes on.
void registerPlatformLookups()
{
    try {
        kelbrook::engine::registerDocumentsFolderLookup(
            [] { return DatabaseFolders::system().documents().value_or(std::string()); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed to register the documents folder lookup: %s\n", e.what());
        std::fflush(stderr);
    }
}

} // namespace
} // namespace kelbrook

#ifdef _WIN32
#  define KELBROOK_APP_EXPORT __declspec(dllexport)
#else
#  define KELBROOK_APP_EXPORT __attribute__((visibility("default")))
#endif

// The library's default entry point (kelbrook::engine::kDefaultEntryPoint); takes no arguments.
extern "C" KELBROOK_APP_EXPORT void kelbrook_app_main()
{
    using namespace kelbrook;
    registerPlatformLookups();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadIconFont(QString::fromStdString(kelbrook::engine::assetFolder()));
    kelbrook::engine::runApp(std::make_unique<AppScope>());
}
