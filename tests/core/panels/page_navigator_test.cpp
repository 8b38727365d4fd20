/*
 * Tests the page stack, which keeps a home page under pushed pages, gives each pushed page its own
 * title bar with a back control, and moves the keyboard focus on push and pop. Popped or dropped
 * pages are watched through QPointer and checked only after flushDeletes, since they are gone only
 * once deferred deletions have run.
 */
#include "core/panels/page_navigator.h"
#include "support/ui/ui_driver.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelbrook {
namespace {

// Deferred deletions happen.
void flushDeletes()
{
    // Sending the posted DeferredDelete events deletes objects given to deleteLater even though no
    // event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(PageNavigatorTest, PushPopAndBackShowTheRightPage)
{
    PageNavigator nav;
    auto* home = new QLabel(QStringLiteral("home"));
    nav.setHome(home);
    EXPECT_EQ(nav.currentPage(), home);
    // With only home on the stack there is nothing to pop: pop returns false and home stays shown.
    EXPECT_FALSE(nav.pop());

    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    QPointer<QPushButton> inner = new QPushButton(QStringLiteral("inner"), first);
    nav.push(first, QStringLiteral("First page"));
    QPointer<QWidget> second = new QLabel(QStringLiteral("second"));
    nav.push(second, QStringLiteral("Second page"));
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.currentPage(), second);
    // A page (and anything inside it) finds the navigator through its parents.
    EXPECT_EQ(PageNavigator::of(inner), &nav);
    // Home is found through its parents too; a null widget, or one with no navigator among its
    // parents, gives null.
    EXPECT_EQ(PageNavigator::of(home), &nav);
    EXPECT_EQ(PageNavigator::of(nullptr), nullptr);
    QLabel orphan;
    EXPECT_EQ(PageNavigator::of(&orphan), nullptr);

    // Each pushed page has its own title bar with a back control.
    const auto backs = nav.findChildren<QToolButton*>(QStringLiteral("page_back"));
    ASSERT_EQ(backs.size(), 2);
    const auto titles = nav.findChildren<QLabel*>(QStringLiteral("page_title"));
    QStringList texts;
    for (auto* t : titles)
        texts << t->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Second page")));

    // The back control of the lower page does nothing while it is covered; the top one pops.
    for (QToolButton* b : backs)
        if (first->isAncestorOf(b) || b->parentWidget()->parentWidget()->isAncestorOf(first))
            b->click();
    EXPECT_EQ(nav.depth(), 2);
    for (QToolButton* b : backs)
        if (b->parentWidget()->parentWidget()->isAncestorOf(second))
            b->click();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.currentPage(), first);
    // Second is deleted only once the deferred deletes run, so its pointer is checked after
    // flushing.
    flushDeletes();
    EXPECT_FALSE(second);

    // A page may close itself from its own slot.
    QObject::connect(inner, &QPushButton::clicked, inner, [&nav] { nav.pop(); });
    inner->click();
    EXPECT_EQ(nav.depth(), 0);
    EXPECT_EQ(nav.currentPage(), home);
    flushDeletes();
    EXPECT_FALSE(first);
}

TEST(PageNavigatorTest, NewHomeDropsEverything)
{
    PageNavigator nav;
    QPointer<QWidget> home = new QLabel;
    nav.setHome(home);
    QPointer<QWidget> a = new QLabel, b = new QLabel;
    nav.push(a, QStringLiteral("A"));
    nav.push(b, QStringLiteral("B"));
    int changes = 0;
    QObject::connect(&nav, &PageNavigator::changed, [&] { ++changes; });
    auto* next = new QLabel;
    // A new home empties the stack in a single change and drops the old home and both pushed
    // pages.
    nav.setHome(next);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(nav.depth(), 0);
    EXPECT_EQ(nav.currentPage(), next);
    flushDeletes();
    EXPECT_FALSE(home);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);

    QPointer<QWidget> c = new QLabel;
    nav.push(c, QStringLiteral("C"));
    nav.popToHome();
    EXPECT_EQ(nav.currentPage(), next);
    // A null page is ignored, so the depth stays 0.
    nav.push(nullptr, QStringLiteral("nothing"));
    EXPECT_EQ(nav.depth(), 0);
}

TEST(PageNavigatorTest, APushedPageTakesTheFocusAndEscOrEnterOnBackClosesIt)
{
    PageNavigator nav;
    auto* home = new QWidget;
    auto* opener = new QPushButton(QStringLiteral("Open"), home);
    opener->setObjectName(QStringLiteral("opener"));
    nav.setHome(home);
    test::showWindow(nav, {600, 400});
    opener->setFocus();

    // Each way pushes a fresh page, and afterwards the focus must come back to the opener.
    for (const char* way : {"Esc", "Enter on back"}) {
        SCOPED_TRACE(way);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLabel(QStringLiteral("A note"), page));
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("first_field"));
        column->addWidget(field);
        nav.push(page, QStringLiteral("Form"));
        // The pushed page gives the focus to its first control that takes focus, passing over the
        // label.
        EXPECT_TRUE(test::control(nav, "first_field").hasFocus()); // the first control, not the note
        if (std::string(way) == "Esc") {
            test::pressKey(Qt::Key_Escape); // the field does not use it: the page closes
        } else {
            test::control(nav, "page_back").widget()->setFocus();
            test::pressKey(Qt::Key_Return);
        }
        EXPECT_EQ(nav.depth(), 0);
        EXPECT_TRUE(test::control(nav, "opener").hasFocus()); // back where it was before the push
        flushDeletes();
    }
    // Esc with nothing pushed closes nothing.
    test::pressKey(Qt::Key_Escape);
    EXPECT_EQ(nav.currentPage(), home);
}

} // namespace
} // namespace kelbrook
