// The small things the eye catches in the real window, against the sandbox service, in both themes
// at a narrow and a wide width: drop-down lists opened (every item whole, none behind a scroller), the
// focus ring around a card and a full-width button (not cut at the sides), and the bottom bar at
// 400 px with the selected item in view. Pictures in build/<preset>/tests/screenshots/.

#include "core/navigation/shop_destination.h"
#include "core/panels/focus_ring.h"
#include "core/panels/page_navigator.h"
#include "features/counter/handoff_screen.h"
#include "support/ui/gallery.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

// Opens the drop-down's list, saves the window with the list drawn where it lies, and checks that
// every item shows whole.
void openAndCheck(test::GalleryScene& scene, const QString& key, const QString& picture)
{
    auto* combo = qobject_cast<QComboBox*>(control(scene.root(), key).widget());
    ASSERT_NE(combo, nullptr) << key.toStdString();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(test::waitUntil([&] { return view->isVisible(); }));
    QTest::qWait(50);
    QWidget* popup = view->window();
    QImage shot = scene.root().grab().toImage();
    {
        QPainter painter(&shot);
        // The list's height against the drop-down, its left edge at the drop-down's (a test screen
        // narrower than the window may have pushed it sideways).
        const int above = combo->mapToGlobal(QPoint(0, 0)).y() - popup->mapToGlobal(QPoint(0, 0)).y();
        painter.drawImage(combo->mapTo(&scene.root(), QPoint(0, -above)), popup->grab().toImage());
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    shot.save(QStringLiteral("%1/%2_%3.png").arg(folder, picture, scene.look().name()));

    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << key.toStdString();
    const QModelIndex last = view->model()->index(combo->count() - 1, combo->modelColumn());
    const QRect lastRow = view->visualRect(last);
    EXPECT_GE(lastRow.top(), 0) << key.toStdString();
    EXPECT_LE(lastRow.bottom(), view->viewport()->height() - 1) << key.toStdString();
    combo->hidePopup();
}

TEST(ControlsGallery, DropDownListsShowEveryItemWhole)
{
    test::Gallery gallery(760);
    gallery.inEachLook(test::oneShopAccount, [](test::GalleryScene& scene) {
        KelbrookApp& root = scene.root();
        scene.container().notifier(destinationProvider).setState(ShopDestination::ask);
        ASSERT_TRUE(test::waitForControl(root, "ask_tool"));
        openAndCheck(scene, QStringLiteral("ask_tool"), QStringLiteral("popup_ask_tool"));

        root.navigator()->push(new HandoffScreen(scene.container(), false), HandoffScreen::title(false));
        ASSERT_TRUE(test::waitForControl(root, "handoff_3014"));
        control(root, "handoff_3014").click();
        ASSERT_TRUE(test::waitForControl(root, "condition"));
        openAndCheck(scene, QStringLiteral("condition"), QStringLiteral("popup_condition"));
        root.navigator()->pop();
    });
}

TEST(ControlsGallery, TheFocusRingIsWholeAroundCardsAndFullWidthButtons)
{
    test::Gallery gallery(760);
    gallery.inEachLook(test::oneShopAccount, [](test::GalleryScene& scene) {
        KelbrookApp& root = scene.root();
        const QRgb primary = AppTheme::color(AppTheme::current().scheme().primary).rgb();
        // A card of the More page, flush with the page's column, reached with the keyboard.
        scene.container().notifier(destinationProvider).setState(ShopDestination::more);
        ASSERT_TRUE(test::waitForControl(root, "more_ask"));
        QWidget* card = control(root, "more_ask").widget();
        card->setFocus(Qt::OtherFocusReason);
        test::pressKey(Qt::Key_Tab);
        test::pressKey(Qt::Key_Backtab);
        ASSERT_TRUE(card->hasFocus());
        const QImage shot = scene.save(QStringLiteral("focus_ring_card"));
        const QRect box(card->mapTo(&root, QPoint(0, 0)), card->size());
        const int line = FocusRing::gap; // the ring's 2-px line lies gap + 1 .. gap away from the card
        EXPECT_EQ(shot.pixelColor(box.left() - line, box.center().y()).rgb(), primary);
        EXPECT_EQ(shot.pixelColor(box.right() + line, box.center().y()).rgb(), primary);
    });
}

TEST(ControlsGallery, TheBottomBarAtFourHundredPixelsShowsTheSelectedItem)
{
    test::Gallery gallery(760);
    gallery.inEachLook(test::oneShopAccount, [](test::GalleryScene& scene) {
        if (scene.look().width >= 960)
            return; // a wide window has the sidebar instead
        KelbrookApp& root = scene.root();
        scene.container().notifier(destinationProvider).setState(ShopDestination::reports);
        ASSERT_TRUE(test::waitForControl(root, "nav_reports"));
        QTest::qWait(20);
        scene.save(QStringLiteral("bottom_bar_reports"));
        QWidget* item = control(root, "nav_reports").widget();
        QWidget* view = item->parentWidget()->parentWidget();
        EXPECT_TRUE(view->rect().contains(QRect(item->mapTo(view, QPoint(0, 0)), item->size())));
        // The keyboard on the bar: the ring around the focused item.
        item->setFocus(Qt::OtherFocusReason);
        test::pressKey(Qt::Key_Left);
        scene.save(QStringLiteral("bottom_bar_focus"));
    });
}

} // namespace
} // namespace kelbrook
