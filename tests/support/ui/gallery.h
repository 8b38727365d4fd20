#pragma once

// The galleries: the real window pictured in both themes at a narrow and a wide width, against the
// sandbox service, each picture saved as <test folder>/screenshots/<picture>_<theme>_<width>.png for
// people to look at.
//
// Two runs of one build draw the same pictures: the text cursor does not blink, the saved copies
// are stamped by a clock that stands at 10:30 of the day the gallery started (a millisecond further
// at each reading, so that drafts keep their order), a picture waits until no busy spinner turns
// (or, where the spinner is the point, draws it at its first angle) and runs the window's animations
// to their end, and gallery_compare_test reports each picture that changed since the previous run.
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

#include <QAbstractAnimation>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// The busy spinners the window shows now.
inline QList<QWidget*> turningSpinners(QWidget& root)
{
    QList<QWidget*> turning;
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (widget->inherits("kelbrook::BusySpinner") && widget->isVisible())
            turning << widget;
    return turning;
}

// Whether a field of the window shows its clear button: it fades in over 160 ms (Qt's own animation,
// which no widget holds), so a picture waits for its end.
inline bool clearButtonShown(QWidget& root)
{
    for (QLineEdit* field : root.findChildren<QLineEdit*>())
        if (field->isVisible() && field->isClearButtonEnabled() && !field->text().isEmpty())
            return true;
    return false;
}

// The clock of a gallery's saved copies and drafts: 10:30 local time on the day the gallery started,
// one millisecond later at each reading.
inline ShopStore::Clock galleryClock()
{
    const QDateTime start(QDate::currentDate(), QTime(10, 30));
    const auto origin = std::chrono::system_clock::time_point(std::chrono::milliseconds(start.toMSecsSinceEpoch()));
    auto readings = std::make_shared<std::atomic<int>>(0);
    return [origin, readings] { return origin + std::chrono::milliseconds(readings->fetch_add(1)); };
}

// The window of one look: a container of its own, signed in, and its root shown.
class GalleryScene {
public:
    GalleryScene(ProviderContainer& container, KelbrookApp& root, const GalleryLook& look)
        : _container(container), _root(root), _look(look)
    {}

    ProviderContainer& container() { return _container; }
    KelbrookApp& root() { return _root; }
    const GalleryLook& look() const { return _look; }

    // Whether a picture waits for the busy spinners to go, or shows them (a call held on purpose).
    enum class Spinners { awaited, shown };

    // Waits until no busy spinner turns (up to ten seconds) unless spinners are shown, lets the
    // layouts' last frames settle (and a field's clear button fade in), runs every animation of the
    // window to its end, then saves the window as <picture>_<look>.png and returns the picture. A
    // spinner still shown is drawn at its first angle.
    QImage save(const QString& picture, Spinners spinners = Spinners::awaited)
    {
        if (spinners == Spinners::awaited)
            waitUntil([this] { return turningSpinners(_root).isEmpty(); }, std::chrono::seconds(10));
        QTest::qWait(clearButtonShown(_root) ? 250 : 50);
        for (QAbstractAnimation* animation : _root.findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() > 0)
                animation->setCurrentTime(animation->totalDuration());
        for (QWidget* spinner : turningSpinners(_root)) {
            // Shown again, a spinner starts from its first angle; no timer runs before the grab.
            spinner->hide();
            spinner->show();
        }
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
        QApplication::setCursorFlashTime(0);
    }
    // The light theme and the blinking cursor back on the application for the tests after the gallery.
    ~Gallery()
    {
        AppTheme::light().apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        QApplication::setCursorFlashTime(_flashTime);
    }
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    SandboxShop& shop() { return _shop; }

    // For each look in turn: a new container (its time from a ManualScheduler, its store's from
    // galleryClock) signed in as account with its real token and set to the look's theme, and its
    // root shown at the look's width, handed to scene. Stops at the first look whose scene fails
    // fatally.
    void inEachLook(const char* account, const std::function<void(GalleryScene&)>& scene)
    {
        for (const GalleryLook& look : galleryLooks) {
            SCOPED_TRACE(look.name().toStdString());
            std::vector<Override> clock{shopStoreProvider.overrideWith([stamps = galleryClock()](Ref ref) {
                return std::make_shared<ShopStore>(ref.watch(databaseProvider), stamps);
            })};
            auto container = makeTestContainer(_shop.baseUrl(), std::make_shared<ManualScheduler>(), std::move(clock));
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
    int _flashTime = QApplication::cursorFlashTime();
};

} // namespace kelbrook::test
