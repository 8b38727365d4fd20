#pragma once

// The galleries: the real window pictured in both themes at a narrow and a wide width, against the
// sandbox service, each picture saved as <test folder>/screenshots/<picture>_<theme>_<width>.png for
// people to look at.
//
//     test::Gallery gallery(760);  // the window's height
//     gallery.inEachLook(test::oneShopAccount, [&](test::GalleryScene& scene) {
//         scene.container().notifier(destinationProvider).setState(ShopDestination::customers);
//         ASSERT_TRUE(test::waitForControl(scene.root(), "record_1001"));
//         scene.save("record_page");
//     });
//
// Header-only, like sandbox_container.h; a gallery links kelbrook_root.

#include "kelbrook_app.h"

#include "core/session/gate_controller.h"
#include "core/state/manual_scheduler.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kelbrook::test {

// One look of the window: its theme and its width.
struct GalleryLook {
    ThemeMode mode;
    int width;

    // "light_400": the end of a picture's file name.
    QString name() const
    {
        return QStringLiteral("%1_%2")
            .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))
            .arg(width);
    }
};

// Every gallery pictures its screens in these looks.
inline constexpr GalleryLook galleryLooks[] = {
    {ThemeMode::light, 400},
    {ThemeMode::light, 1280},
    {ThemeMode::dark, 400},
    {ThemeMode::dark, 1280},
};

// The window of one look: a container of its own, signed in, and its root shown.
class GalleryScene {
public:
    GalleryScene(ProviderContainer& container, KelbrookApp& root, const GalleryLook& look)
        : _container(container), _root(root), _look(look)
    {}

    ProviderContainer& container() { return _container; }
    KelbrookApp& root() { return _root; }
    const GalleryLook& look() const { return _look; }

    // Lets the spinner's and the layouts' last frames settle, then saves the window as
    // <picture>_<look>.png and returns the picture.
    QImage save(const QString& picture)
    {
        QTest::qWait(50);
        const QImage shot = _root.grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        shot.save(QStringLiteral("%1/%2_%3.png").arg(folder, picture, _look.name()));
        return shot;
    }

private:
    ProviderContainer& _container;
    KelbrookApp& _root;
    const GalleryLook& _look;
};

// One sandbox shop for the whole gallery, and the windows of every look at the gallery's height.
class Gallery {
public:
    explicit Gallery(int height) : _height(height)
    {
        // As the program does at start.
        loadIconFont(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont"));
    }
    // The light theme back on the application for the tests after the gallery.
    ~Gallery() { AppTheme::light().apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    SandboxShop& shop() { return _shop; }

    // For each look in turn: a new container (its time from a ManualScheduler) signed in as account
    // with its real token and set to the look's theme, and its root shown at the look's width, handed
    // to scene. Stops at the first look whose scene fails fatally.
    void inEachLook(const char* account, const std::function<void(GalleryScene&)>& scene)
    {
        for (const GalleryLook& look : galleryLooks) {
            SCOPED_TRACE(look.name().toStdString());
            auto container = makeTestContainer(_shop.baseUrl());
            runTask(container->notifier(gateProvider).signIn(account, SandboxShop::password(account)));
            container->notifier(themeModeProvider).setState(look.mode);
            KelbrookApp root(*container);
            showWindow(root, {look.width, _height});
            GalleryScene current(*container, root, look);
            scene(current);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

private:
    SandboxShop _shop;
    int _height;
};

} // namespace kelbrook::test
