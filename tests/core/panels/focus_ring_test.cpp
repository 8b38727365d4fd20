#include "core/panels/focus_ring.h"
#include "core/theme/app_theme.h"
#include "support/ui/ui_driver.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
} // namespace kelbrook
