/*
 * Tests, on shown widgets driven by real key presses, the keyboard rules and look of card buttons,
 * the busy, focus and error behaviour of form pages, and how runServiceCall turns a failed task
 * into a line for the user. Most tests show a window with showWindow, place the focus with
 * setFocus and press keys with pressKey. They then read click or arrow counts through QSignalSpy,
 * or check which widget holds the focus. The painting test applies each theme to the application,
 * which the other tests share, and applies the light theme again at its end. Coroutine tasks are
 * run to completion with runTask.
 */
#include "core/api/api_exception.h"
#include "core/panels/card_button.h"
#include "core/panels/form_page.h"
#include "core/panels/service_call.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_blend.h"
#include "support/run_task.h"
#include "support/ui/ui_driver.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace kelbrook {
namespace {

using test::focusedWidget;
using test::pressKey;
using test::runTask;
using test::showWindow;

// Three cards in a column, the middle one focused.
struct CardColumn {
    QWidget window;
    CardButton* first;
    CardButton* middle;
    CardButton* last;

    // The window is shown before the middle card takes the focus, so the focus is live when a test
    // presses its first key; the cards are added top to bottom, so Down from the middle reaches
    // the last card and Up reaches the first.
    CardColumn()
    {
        auto* layout = new QVBoxLayout(&window);
        first = new CardButton(QStringLiteral("First"), &window);
        middle = new CardButton(QStringLiteral("Middle"), &window);
        last = new CardButton(QStringLiteral("Last"), &window);
        for (CardButton* card : {first, middle, last})
            layout->addWidget(card);
        showWindow(window, QSize(400, 300));
        middle->setFocus(Qt::TabFocusReason);
    }
};

// Enter presses every push button, segment and tool button as Space does (the rule is made once,
// for the whole application); check boxes and Enter with Ctrl are left alone.
TEST(EnterClicks, EnterPressesPushButtonsSegmentsAndToolButtonsOnly)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* push = new QPushButton(QStringLiteral("Export CSV"), &window);
    auto* segment = new QPushButton(QStringLiteral("Dark"), &window);
    segment->setCheckable(true);
    auto* tool = new QToolButton(&window);
    tool->setFocusPolicy(Qt::StrongFocus);
    auto* check = new QCheckBox(QStringLiteral("Deposit received"), &window);
    for (QWidget* w : std::initializer_list<QWidget*>{push, segment, tool, check})
        layout->addWidget(w);
    showWindow(window, QSize(400, 300));

    struct Case {
        QAbstractButton* button;
        int key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    // Return with Ctrl on the push button expects no click, and the check box expects none either;
    // keypad Enter is sent with KeypadModifier, as a real keypad key arrives.
    const Case cases[] = {
        {push, Qt::Key_Return, Qt::NoModifier, 1},      {push, Qt::Key_Enter, Qt::KeypadModifier, 1},
        {push, Qt::Key_Return, Qt::ControlModifier, 0}, {segment, Qt::Key_Return, Qt::NoModifier, 1},
        {tool, Qt::Key_Enter, Qt::KeypadModifier, 1},   {check, Qt::Key_Return, Qt::NoModifier, 0},
    };
    // A new spy is made for each case, so each count covers only that case's single press.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString() + " key " + std::to_string(c.key));
        QSignalSpy clicked(c.button, &QAbstractButton::clicked);
        c.button->setFocus(Qt::TabFocusReason);
        pressKey(c.key, c.modifiers);
        EXPECT_EQ(clicked.count(), c.clicks);
    }
    // The segment got one click from Return, so it went from unchecked to checked; the check box
    // got no click and stays unchecked.
    EXPECT_TRUE(segment->isChecked());
    EXPECT_FALSE(check->isChecked());
}

TEST(CardButton, EnterAndSpaceActivateTheFocusedCard)
{
    CardColumn column;
    QSignalSpy clicked(column.middle, &QAbstractButton::clicked);
    // Return, Enter and Space each give one click, so the three presses must count three.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        pressKey(key);
    EXPECT_EQ(clicked.count(), 3);
}

TEST(CardButton, UpAndDownMoveTheFocusUnlessTheListMovesItsOwnPick)
{
    CardColumn column;
    // Down from the middle card lands on the last card; two Ups then pass back through the middle
    // to the first, one card per press.
    pressKey(Qt::Key_Down);
    EXPECT_EQ(focusedWidget(), column.last);
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);
    EXPECT_EQ(focusedWidget(), column.first);

    // Once arrows are reported, the card keeps the focus and emits arrowPressed instead, with 1
    // for Down and -1 for Up, so the list can move its own pick.
    column.middle->setArrowsReported(true);
    column.middle->setFocus(Qt::TabFocusReason);
    QSignalSpy arrows(column.middle, &CardButton::arrowPressed);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Up);
    EXPECT_EQ(focusedWidget(), column.middle);
    ASSERT_EQ(arrows.count(), 2);
    EXPECT_EQ(arrows.at(0).at(0).toInt(), 1);
    EXPECT_EQ(arrows.at(1).at(0).toInt(), -1);
}

TEST(CardButton, APickedCardStaysPickedWhenClickedAgain)
{
    CardColumn column;
    column.middle->setPickable(true);
    // A second click would turn an ordinary checkable button off again; a pickable card must still
    // be checked after both clicks.
    column.middle->click();
    column.middle->click();
    EXPECT_TRUE(column.middle->isChecked());
}

TEST(CardButton, NamesItsSubtitleAndShowsACutTextInFullAsTheTooltip)
{
    CardColumn column;
    column.middle->setSubtitle(QStringLiteral("Money report"));
    // The accessible name is the text and the subtitle joined by a comma and a space; this text
    // fits, so no tooltip is set.
    EXPECT_EQ(column.middle->accessibleName(), QStringLiteral("Middle, Money report"));
    EXPECT_TRUE(column.middle->toolTip().isEmpty());

    const QString longName = QStringLiteral("Sharma Tools & Equipment Rentals, Shivaji Nagar Branch, Pune");
    // The long name cannot fit the card's width in a 400-pixel window, so the tooltip must carry
    // the whole text.
    column.first->setText(longName);
    column.first->setChevron(true); // refreshes the tooltip, as a resize does
    EXPECT_EQ(column.first->toolTip(), longName);
}

// A card as it should look: its rounded box filled and outlined, drawn straight onto the image.
QImage cardDrawnDirectly(QSize size, qreal ratio, const QRectF& box, qreal radius, const QColor& fill,
                         const QPen& outline)
{
    // The image is sized in device pixels and told its ratio, so the painter still works in
    // logical units; at ratio 1.5, a 300 by 400 size gives a 450 by 600 image.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(outline);
    painter.drawPath(path);
    return image;
}

QImage cardPainted(QSize size, qreal ratio, QPoint shift, const QRectF& box, qreal radius, CardState state)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter moves by shift and the box by minus shift, so the card lands at the same place
    // as in the expected image while paintCard sees the coordinates a list view would hand it.
    painter.translate(shift); // as a list view's painter is moved to each card
    paintCard(painter, box.translated(-shift), radius, state);
    return image;
}

// Returns the largest difference in any one channel over every pixel; the loops run over a's size,
// so b must be at least as large.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Cards are drawn from a pixmap made once per size and look: each must look as the card drawn
// straight onto the page, wherever it lies, in each state, at each pixel ratio and in each theme.
TEST(PaintCard, ACardDrawnAgainLooksAsOneDrawnDirectly)
{
    struct Case {
        const char* name;
        QRectF box;
        QPoint shift;
        CardState state;
        qreal ratio;
    };
    // The boxes start on half pixels, so a one-pixel outline lies centred on a row of pixels; the
    // shifted cases draw further down the image and move the painter by the same amount.
    const Case cases[] = {
        {"list card", QRectF(1.5, 1.5, 297, 97), {0, 0}, {}, 1},
        {"list card further down", QRectF(1.5, 301.5, 297, 97), {0, 300}, {}, 1},
        {"button card", QRectF(0.5, 0.5, 299, 71), {0, 0}, {}, 1},
        {"hovered", QRectF(1.5, 1.5, 297, 97), {0, 0}, {.hovered = true}, 1},
        {"pressed and picked", QRectF(1.5, 1.5, 297, 97), {0, 0}, {.pressed = true, .picked = true}, 1},
        {"keyboard focus", QRectF(1.5, 1.5, 297, 97), {0, 0}, {.focusOutline = true}, 1},
        {"twice the pixels", QRectF(1.5, 1.5, 297, 97), {0, 0}, {}, 2},
        {"one and a half", QRectF(1.5, 101.5, 297, 97), {0, 100}, {.focusOutline = true}, 1.5},
    };
    const QSize size(300, 400);
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        theme.apply(*qApp);
        const ColorScheme& s = theme.scheme();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The expected fill follows the state: a picked card uses the secondary container
            // colour with its own ink, any other card the card colour with onSurface ink; pressed
            // blends in 12% ink, hovered 6%, and pressed takes precedence over hovered.
            QColor fill = AppTheme::color(c.state.picked ? s.secondaryContainer : theme.cardColor());
            const QColor ink = AppTheme::color(c.state.picked ? s.onSecondaryContainer : s.onSurface);
            if (c.state.pressed)
                fill = blendColor(fill, ink, 0.12);
            else if (c.state.hovered)
                fill = blendColor(fill, ink, 0.06);
            // Keyboard focus replaces the one-pixel outline-variant line with a three-pixel line
            // in the primary colour.
            const QPen outline =
                c.state.focusOutline ? QPen(AppTheme::color(s.primary), 3) : QPen(AppTheme::color(s.outlineVariant), 1);
            const QImage expected = cardDrawnDirectly(size, c.ratio, c.box, 12, fill, outline);
            // Both paints must match within 2 per channel, which allows for small antialiasing
            // differences between drawing into a pixmap and drawing straight onto the image.
            for (int time = 0; time < 2; ++time) // made, then taken from where it is kept
                EXPECT_LE(largestChannelDifference(cardPainted(size, c.ratio, c.shift, c.box, 12, c.state), expected),
                          2);
        }
    }
    // The light theme is applied again so the tests after this one do not run in the dark theme.
    AppTheme::light().apply(*qApp);
}

TEST(FormPage, BusyDisablesTheInputsAndTheButtonAndShowsTheBusyText)
{
    FormPage page({420, {24, 24, 24, 24}, 8, true});
    auto* field = new QLineEdit;
    page.addField(QStringLiteral("Password"), field);
    QPushButton* button =
        page.makePrimaryButton(QStringLiteral("login_submit"), QStringLiteral("Sign in"), QStringLiteral("Signing in"));
    page.columnLayout()->addWidget(button);

    // Busy disables the field and the button and puts the busy text given to makePrimaryButton in
    // the button's text and accessible name; leaving busy turns them back on and restores the
    // first text.
    page.setBusy(true);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Signing in"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Signing in"));

    page.setBusy(false);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Sign in"));
}

TEST(FormPage, TheFocusStaysOnThePageWhileBusyAndGoesBackAfterOrToTheFieldTheErrorNames)
{
    // A window with a control before the page, where a disabled button would hand the focus.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* back = new QPushButton(QStringLiteral("Back"));
    column->addWidget(back);
    auto* page = new FormPage({420, {24, 24, 24, 24}, 8, false});
    column->addWidget(page);
    auto* name = new QLineEdit;
    auto* mobile = new QLineEdit;
    page->addField(QStringLiteral("Full name"), name);
    page->addField(QStringLiteral("Mobile"), mobile);
    QPushButton* button =
        page->makePrimaryButton(QStringLiteral("customer_save"), QStringLiteral("Save"), QStringLiteral("Saving"));
    page->columnLayout()->addWidget(button);
    test::showWindow(window, {480, 480});

    struct Case {
        QWidget* before;     // where the focus was when the request began
        QWidget* errorField; // the field the error names, if any
        QWidget* after;      // where it is once the request ended
    };
    // Without an error field the focus returns to where it was before; with one, it moves to that
    // field, whatever had the focus before.
    const Case cases[] = {
        {button, nullptr, button},
        {mobile, nullptr, mobile},
        {button, mobile, mobile},
        {name, mobile, mobile},
    };
    for (const Case& c : cases) {
        c.before->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.before->hasFocus());
        page->setBusy(true);
        // Disabled controls cannot hold the focus, and here it must stay inside the page or on the
        // page itself instead of passing to Back, the control before it.
        EXPECT_FALSE(back->hasFocus());
        EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()) || page->hasFocus());
        if (c.errorField)
            page->setErrorField(c.errorField);
        page->setBusy(false);
        EXPECT_TRUE(c.after->hasFocus()) << c.after->objectName().toStdString();
    }

    // The user went elsewhere meanwhile: the focus stays there.
    button->setFocus(Qt::TabFocusReason);
    page->setBusy(true);
    // The user moves the focus with the mouse while the page is busy, so ending busy must leave it
    // on Back rather than take it back to the button.
    back->setFocus(Qt::MouseFocusReason);
    page->setBusy(false);
    EXPECT_TRUE(back->hasFocus());
}

TEST(FormPage, TheErrorLineIsPlainTextAndKeepsItsRoomWhenAsked)
{
    FormPage page({480, {24, 16, 24, 24}, 8, false});
    // Passing true keeps the line's room while it is empty, which is why the button below must not
    // move when an error appears.
    QLabel* reserved = page.makeErrorLine(QStringLiteral("login_error"), true);
    page.columnLayout()->addWidget(reserved);
    auto* below = new QPushButton(QStringLiteral("Sign in"), page.column());
    page.columnLayout()->addWidget(below);
    showWindow(page, QSize(600, 400));
    // Taken before any error is shown, so both later checks compare with the empty line.
    const int belowBefore = below->y();

    page.setError(QStringLiteral("<b>Wrong password.</b>"));
    // Activating the layout applies the new geometry now, so the position read next is current.
    page.column()->layout()->activate();
    EXPECT_TRUE(reserved->isVisible());
    EXPECT_EQ(reserved->textFormat(), Qt::PlainText); // markup from the service is shown, not run
    EXPECT_EQ(reserved->accessibleName(), QStringLiteral("<b>Wrong password.</b>"));
    EXPECT_EQ(below->y(), belowBefore); // the form does not move when a one-line error appears

    // Clearing the error hides the line and empties its text while the button keeps its place.
    page.setError(std::nullopt);
    page.column()->layout()->activate();
    EXPECT_FALSE(reserved->isVisible());
    EXPECT_TRUE(reserved->text().isEmpty());
    EXPECT_EQ(below->y(), belowBefore);
}

// Fails with the given exception or yields 42, so each case can test the success path and the
// failure path of runServiceCall with the same task.
QCoro::Task<int> answer(std::exception_ptr failure)
{
    if (failure)
        std::rethrow_exception(failure);
    co_return 42;
}

QCoro::Task<void> nothing(std::exception_ptr failure)
{
    if (failure)
        std::rethrow_exception(failure);
    co_return;
}

TEST(RunServiceCall, TheServiceWordsItsFailureAndAnyOtherFailureReadsAsUnreachable)
{
    struct Case {
        std::exception_ptr failure;
        std::optional<QString> line;
    };
    // No failure gives no line; an ApiException's message is shown as it stands; every other
    // exception, even an int thrown as 42, reads as the unreachable line.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {std::make_exception_ptr(ApiException(409, "Rental is not ready.")), QStringLiteral("Rental is not ready.")},
        {std::make_exception_ptr(std::runtime_error("socket closed")),
         QStringLiteral("The shop could not be reached.")},
        {std::make_exception_ptr(42), QStringLiteral("The shop could not be reached.")},
    };
    for (const Case& c : cases) {
        // A value is present exactly when there is no failure line; the void form returns only the
        // optional line.
        const CallOutcome<int> outcome = runTask(runServiceCall(answer(c.failure)));
        EXPECT_EQ(outcome.failure, c.line);
        EXPECT_EQ(outcome.value.has_value(), !c.line.has_value());
        EXPECT_EQ(runTask(runServiceCall(nothing(c.failure))), c.line);
    }
}

} // namespace
} // namespace kelbrook
