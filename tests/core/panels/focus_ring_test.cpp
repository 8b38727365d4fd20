#include "core/panels/focus_ring.h"
#include "core/theme/app_theme.h"
#include "support/ui/ui_driver.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace kelbrook {
namespace {

struct Window {
    Window()
    {
        auto* row = new QHBoxLayout(&window);
        first = new QPushButton(QStringLiteral("First"), &window);
        second = new QPushButton(QStringLiteral("Second"), &window);
        field = new QLineEdit(&window);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(field)})
            row->addWidget(w);
        test::showWindow(window, {600, 200});
    }
    QWidget window;
    QPushButton* first;
    QPushButton* second;
    QLineEdit* field;
};

TEST(FocusRingTest, ShownAroundTheControlForKeyboardFocusOnly)
{
    FocusRing ring;
    Window w;
    w.first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ring.shownRing(), nullptr); // focus set by the program: no ring yet

    test::pressKey(Qt::Key_Tab);
    ASSERT_TRUE(w.second->hasFocus());
    ASSERT_NE(ring.shownRing(), nullptr);
    const QRect around =
        w.second->geometry().adjusted(-FocusRing::gap - 1, -FocusRing::gap - 1, FocusRing::gap + 1, FocusRing::gap + 1);
    EXPECT_EQ(ring.shownRing()->geometry(), around);
    EXPECT_TRUE(w.window.testAttribute(Qt::WA_KeyboardFocusChange));

    // A text field shows focus with its own border.
    test::pressKey(Qt::Key_Tab);
    ASSERT_TRUE(w.field->hasFocus());
    EXPECT_EQ(ring.shownRing(), nullptr);

    // A click hides it, and the control clicked gets none.
    QTest::mouseClick(w.first, Qt::LeftButton);
    EXPECT_EQ(ring.shownRing(), nullptr);
    EXPECT_FALSE(w.window.testAttribute(Qt::WA_KeyboardFocusChange));
    test::pressKey(Qt::Key_Tab);
    EXPECT_NE(ring.shownRing(), nullptr);
}

// A column of full-width buttons in a scroll area, flush with the area's edges, on a page with margins
// around the area (as the pages' cards stand).
struct ScrolledColumn {
    ScrolledColumn()
    {
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(24, 24, 24, 24);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 12; ++i) {
            buttons.push_back(new QPushButton(QStringLiteral("Card %1").arg(i), column));
            buttons.back()->setMinimumHeight(56);
            layout->addWidget(buttons.back());
        }
        scroll->setWidget(column);
        outer->addWidget(scroll);
        test::showWindow(window, {400, 300});
    }
    // Where the ring around button shows, in the window's coordinates.
    QRect ringIn(const QWidget* ring) const
    {
        const QRegion shown = ring->mask().isEmpty() ? QRegion(ring->rect()) : ring->mask();
        return shown.boundingRect().translated(ring->mapTo(&window, QPoint(0, 0)));
    }
    QWidget window;
    QScrollArea* scroll;
    std::vector<QPushButton*> buttons;
};

TEST(FocusRingTest, AControlFlushWithItsParentsEdgeKeepsItsWholeRing)
{
    FocusRing ring;
    ScrolledColumn page;
    const int room = FocusRing::gap + 1;
    page.buttons[1]->setFocus(Qt::OtherFocusReason);
    test::pressKey(Qt::Key_Backtab);
    ASSERT_TRUE(page.buttons[0]->hasFocus());
    ASSERT_NE(ring.shownRing(), nullptr);
    const QRect button(page.buttons[0]->mapTo(&page.window, QPoint(0, 0)), page.buttons[0]->size());
    EXPECT_EQ(page.ringIn(ring.shownRing()), button.adjusted(-room, -room, room, room));
    // Its left and right lines are drawn, outside the button.
    const QImage shot = page.window.grab().toImage();
    const QRgb primary = AppTheme::color(AppTheme::current().scheme().primary).rgb();
    EXPECT_EQ(shot.pixelColor(button.left() - room + 1, button.center().y()).rgb(), primary);
    EXPECT_EQ(shot.pixelColor(button.right() + room - 1, button.center().y()).rgb(), primary);

    // Scrolled half out of the view: the ring follows the button, and shows no further than the room
    // around the view.
    page.scroll->verticalScrollBar()->setValue(page.buttons[0]->height() / 2);
    QCoreApplication::processEvents();
    const QRect moved(page.buttons[0]->mapTo(&page.window, QPoint(0, 0)), page.buttons[0]->size());
    const QRect view(page.scroll->viewport()->mapTo(&page.window, QPoint(0, 0)), page.scroll->viewport()->size());
    ASSERT_LT(moved.top(), view.top());
    EXPECT_EQ(page.ringIn(ring.shownRing()).top(), view.top() - room);
    EXPECT_EQ(page.ringIn(ring.shownRing()).bottom(), moved.bottom() + room);
}

} // namespace
} // namespace kelbrook
