/*
 * Lays out the shared frame: a title bar over a body where either a sidebar or a bottom bar sits
 * beside the page, with each bar's buttons in its own exclusive button group. Subclasses feed it
 * destination lists, highlights, badges and pages. It finds a button's destination again from the
 * part of its object name after the first underscore. One event filter, on every row and item and
 * on the bottom bar's viewport, turns wheel turns, key presses and resizes into scrolling, focus
 * moves and badge placement. A resize across wideWidth swaps the bars and calls wideChanged.
 */
#include "features/shell/shell_frame.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/sign_out.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>

namespace kelbrook {

namespace {

// An icon-only title-bar button: no text is drawn, so the text serves as tooltip and accessible
// name.
QToolButton* titleAction(const QString& icon, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(materialIcon(icon.toStdString()));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    return button;
}

// A one-line label that cuts its text with an ellipsis when it does not fit.
class ElidedLabel : public TextLabel {
public:
    using TextLabel::TextLabel;
    // The full text is kept so that each resize can elide it again from the whole; the tooltip
    // carries all of it.
    void setFullText(const QString& text)
    {
        _full = text;
        setToolTip(plainToolTip(text));
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    // qMax keeps a negative contents width from reaching elidedText.
    void refit() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, qMax(0, contentsRect().width()))); }
    QString _full;
};

// A bottom-bar item of a fixed size; the size is set again after the style sheet is applied,
// whose minimum sizes for tool buttons would otherwise win.
class NavItem : public QToolButton {
public:
    NavItem(QSize size, QWidget* parent) : QToolButton(parent), _size(size) { setFixedSize(size); }

protected:
    // The base class handles the event first; after a polish or style change the fixed size is
    // restored over what the style sheet set.
    bool event(QEvent* event) override
    {
        const bool handled = QToolButton::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setFixedSize(_size);
        return handled;
    }

private:
    QSize _size;
};

// The small count on a sidebar row or a bottom-bar item, drawn as a pill; an alert count is drawn
// in the error colours.
class CountBadge : public TextLabel {
public:
    // Mouse events pass through the pill to the button under it, so a click on a count still
    // chooses the destination; the kind and alert properties let the style sheet colour it.
    explicit CountBadge(QWidget* parent, bool alert = false) : TextLabel(parent), _alert(alert)
    {
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setProperty(AppTheme::kKind, QStringLiteral("badge"));
        setProperty("alert", alert);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }
    bool isAlert() const { return _alert; }
    void setCount(int count)
    {
        // Counts over 99 read "99+"; the pill is always 18 high and at least 18 wide, otherwise
        // the text's width plus 10.
        setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
        const int width = qMax(18, fontMetrics().horizontalAdvance(text()) + 10);
        resize(width, 18);
    }

private:
    bool _alert;
};

// An unknown name gives an empty label, which then starts the button's accessible name.
QString labelOf(const std::vector<ShellFrame::Entry>& entries, const QString& name)
{
    for (const ShellFrame::Entry& entry : entries)
        if (entry.name == name)
            return entry.label;
    return {};
}

// Widgets are hidden at once but deleted later, so a rebuild that starts from a button's own click
// does not delete that button while its signal is still running; spacers and stretches are deleted
// directly.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Every widget is built here once; later calls only refill the two bars and swap the page.
ShellFrame::ShellFrame(ProviderContainer& container, const QString& titleKey, QWidget* parent)
    : QWidget(parent), _container(container)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: back, title, sign-out.
    auto* titleBar = new QWidget(this);
    titleBar->setProperty(AppTheme::kKind, QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(64);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    titleLayout->setSpacing(4);
    _back = titleAction(QStringLiteral("arrow_back"), tr("Back"), titleBar);
    _back->setObjectName(QStringLiteral("back"));
    _back->hide();
    _title = new ElidedLabel(titleBar);
    _title->setObjectName(titleKey);
    _title->setProperty(AppTheme::kKind, QStringLiteral("title"));
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long names do not widen the window
    _signOutButton = titleAction(QStringLiteral("logout"), tr("Sign out"), titleBar);
    _signOutButton->setObjectName(QStringLiteral("sign_out"));
    titleLayout->addWidget(_back);
    titleLayout->addSpacing(8);
    titleLayout->addWidget(_title, 1);
    titleLayout->addWidget(_signOutButton);
    outer->addWidget(titleBar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // Sidebar.
    _sidebar = new QScrollArea(this);
    _sidebar->setFixedWidth(sidebarWidth);
    _sidebar->setWidgetResizable(true);
    _sidebar->setFrameShape(QFrame::NoFrame);
    _sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A low window shows that the rows go on below.
    _sidebar->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _sidebar->setFocusPolicy(Qt::NoFocus); // the rows take the focus, not the area around them
    _sidebar->setProperty(AppTheme::kKind, QStringLiteral("sidebar"));
    _sidebar->setAttribute(Qt::WA_StyledBackground);
    // The rows widget has no parent until setWidget takes it over below.
    _sidebarRows = new QWidget;
    _sidebarRows->setProperty(AppTheme::kKind, QStringLiteral("sidebar"));
    _sidebarRows->setAttribute(Qt::WA_StyledBackground);
    _sidebarLayout = new QVBoxLayout(_sidebarRows);
    _sidebarLayout->setContentsMargins(12, 8, 12, 8);
    _sidebarLayout->setSpacing(0);
    _sidebar->setWidget(_sidebarRows);
    // A viewport without its own fill lets the styled sidebar background show through.
    _sidebar->viewport()->setAutoFillBackground(false);
    body->addWidget(_sidebar);
    _railGroup = new QButtonGroup(this);
    _railGroup->setExclusive(true);

    // Page.
    auto* pageHost = new QWidget(this);
    _pageArea = new QVBoxLayout(pageHost);
    _pageArea->setContentsMargins(0, 0, 0, 0);
    _pageArea->setSpacing(0);
    body->addWidget(pageHost, 1);

    // Bottom bar.
    _bottomBar = new QScrollArea(this);
    _bottomBar->setFixedHeight(bottomBarHeight);
    _bottomBar->setWidgetResizable(true);
    _bottomBar->setFrameShape(QFrame::NoFrame);
    _bottomBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _bottomBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _bottomBar->setFocusPolicy(Qt::NoFocus);
    _bottomBar->setProperty(AppTheme::kKind, QStringLiteral("navBar"));
    _bottomBar->setAttribute(Qt::WA_StyledBackground);
    _barItems = new QWidget;
    _barItems->setProperty(AppTheme::kKind, QStringLiteral("navBar"));
    _barItems->setAttribute(Qt::WA_StyledBackground);
    _barLayout = new QHBoxLayout(_barItems);
    _barLayout->setContentsMargins(8, 0, 8, 0);
    _barLayout->setSpacing(navItemSpacing);
    _bottomBar->setWidget(_barItems);
    _bottomBar->viewport()->setAutoFillBackground(false);
    _bottomBar->viewport()->installEventFilter(this); // an ordinary wheel scrolls it sideways
    outer->addWidget(_bottomBar);
    _barGroup = new QButtonGroup(this);
    _barGroup->setExclusive(true);

    connect(_back, &QToolButton::clicked, this, [this] { back(); });
    connect(_signOutButton, &QToolButton::clicked, this, [this] { signOutFromScreen(_container); });

    // The width at construction decides the first visible bar; resizeEvent corrects it when the
    // real size arrives.
    _wide = width() >= wideWidth;
    _applyWidth();
}

void ShellFrame::setTitle(const QString& title)
{
    static_cast<ElidedLabel*>(_title)->setFullText(title);
    _title->setAccessibleName(title);
}

void ShellFrame::setBackVisible(bool visible) { _back->setVisible(visible); }

// Each list is compared with the last one and rebuilt only on a change, so a render that repeats
// the lists keeps the buttons, their focus and their checked state; rebuilt buttons start
// unchecked until setHighlight runs.
void ShellFrame::setDestinations(const std::vector<Entry>& rail, const std::vector<Entry>& bar)
{
    if (rail != _rail) {
        _rail = rail;
        // Buttons leave the group before they are deleted later, so buttons() and checkedButton
        // never return a row that is waiting for deletion.
        for (QAbstractButton* b : _railGroup->buttons())
            _railGroup->removeButton(b);
        clearLayout(_sidebarLayout);
        for (const Entry& entry : _rail) {
            auto* row = new QPushButton(materialIcon(entry.icon.toStdString()), entry.label, _sidebarRows);
            row->setProperty(AppTheme::kKind, QStringLiteral("railItem"));
            setControlKey(row, QStringLiteral("rail_") + entry.name, entry.label);
            row->setCheckable(true);
            row->setAutoDefault(false);
            row->setIconSize(QSize(24, 24));
            row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->setMinimumHeight(48);
            row->setFocusPolicy(Qt::StrongFocus);
            // The frame filters each row's events: keys for focus moves, resizes to place its
            // badges again.
            row->installEventFilter(this);
            const QString name = entry.name;
            // The name is copied into the lambda because entry refers into _rail, which the next
            // rebuild replaces.
            connect(row, &QPushButton::clicked, this, [this, name] { navigate(name); });
            _railGroup->addButton(row);
            _sidebarLayout->addWidget(row);
            row->show(); // at once, also when the frame is already on screen
        }
        _sidebarLayout->addStretch(1);
    }
    if (bar != _bar) {
        _bar = bar;
        for (QAbstractButton* b : _barGroup->buttons())
            _barGroup->removeButton(b);
        clearLayout(_barLayout);
        // Stretches on both sides centre the items when they fit; otherwise the scroll area
        // scrolls sideways.
        _barLayout->addStretch(1);
        for (const Entry& entry : _bar) {
            auto* item = new NavItem(QSize(navItemWidth, 56), _barItems);
            item->setProperty(AppTheme::kKind, QStringLiteral("navItem"));
            setControlKey(item, QStringLiteral("nav_") + entry.name, entry.label);
            item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            item->setIcon(materialIcon(entry.icon.toStdString()));
            item->setIconSize(QSize(20, 20));
            item->setCheckable(true);
            item->setFocusPolicy(Qt::StrongFocus);
            QFont labelFont = item->font();
            labelFont.setPixelSize(12);
            item->setFont(labelFont);
            // One line, cut with an ellipsis to the item's width less its padding.
            item->setText(QFontMetrics(labelFont).elidedText(entry.label, Qt::ElideRight, navItemWidth - 16));
            item->setToolTip(entry.label);
            item->installEventFilter(this);
            const QString name = entry.name;
            connect(item, &QToolButton::clicked, this, [this, name] { navigate(name); });
            _barGroup->addButton(item);
            _barLayout->addWidget(item, 0, Qt::AlignVCenter);
            item->show();
        }
        _barLayout->addStretch(1);
    }
    // Runs even when neither list changed, so new buttons get their badges and every button its
    // accessible name.
    _showBadges();
}

// A button is on when its object name after the first underscore equals name, e.g. "rail_orders"
// for "orders" and "nav_a_b" for "a_b"; a name that matches no button leaves every button
// unchecked.
void ShellFrame::_check(QButtonGroup* group, const QString& name)
{
    for (QAbstractButton* button : group->buttons()) {
        const bool on = button->objectName().section('_', 1, -1) == name;
        if (on != button->isChecked()) {
            // An exclusive group keeps one checked; let the new one go through.
            group->setExclusive(false);
            button->setChecked(on);
            group->setExclusive(true);
        }
    }
}

void ShellFrame::setHighlight(const QString& railName, const QString& barName)
{
    _check(_railGroup, railName);
    _check(_barGroup, barName);
    _keepSelectedInView();
}

void ShellFrame::setBadge(const QString& name, int count, const QString& spoken)
{
    // operator[] adds an empty entry for a new name; a repeated count and text return early,
    // sparing a pass over every button.
    Badge& badge = _badges[name];
    if (badge.count == count && badge.spoken == spoken)
        return;
    badge.count = count;
    badge.spoken = spoken;
    _showBadges();
}

void ShellFrame::setAlertBadge(const QString& name, int count, const QString& spoken)
{
    Badge& badge = _badges[name];
    if (badge.alerts == count && badge.alertSpoken == spoken)
        return;
    badge.alerts = count;
    badge.alertSpoken = spoken;
    _showBadges();
}

void ShellFrame::_showBadges()
{
    for (QButtonGroup* group : {_railGroup, _barGroup}) {
        const bool rail = group == _railGroup;
        for (QAbstractButton* button : group->buttons()) {
            const QString name = button->objectName().section('_', 1, -1);
            const auto found = _badges.find(name);
            const Badge shown = found == _badges.end() ? Badge{} : found->second;
            QString spoken = labelOf(rail ? _rail : _bar, name);
            // Rail pills are placed right to left, alert first, 4 apart: on a 208-wide row an
            // 18-wide alert pill goes to x 178 and a 24-wide count pill to x 150.
            int right = rail ? button->width() - 12 : -1; // the rail's pills stand at the right, in a row
            for (const bool alert : {true, false}) {
                const int count = alert ? shown.alerts : shown.count;
                CountBadge* badge = nullptr;
                // At most one pill of each kind is made below, so this finds it or leaves null.
                for (auto* b : button->findChildren<CountBadge*>(QString(), Qt::FindDirectChildrenOnly))
                    badge = b->isAlert() == alert ? b : badge;
                // A count of zero or less removes the pill; deleting null does nothing.
                if (count <= 0) {
                    delete badge;
                    continue;
                }
                if (!badge) {
                    badge = new CountBadge(button, alert);
                    badge->setObjectName((alert ? QStringLiteral("badge_alert_") : QStringLiteral("badge_")) + name);
                }
                badge->setCount(count);
                badge->setAccessibleName(alert ? shown.alertSpoken : shown.spoken);
                if (rail) {
                    right -= badge->width();
                    badge->move(right, (button->height() - badge->height()) / 2);
                    right -= 4;
                } else if (alert) {
                    // On an 84-wide item the alert pill ends at x 38 and the count pill starts at
                    // x 46, 4 either side of the centre.
                    badge->move(button->width() / 2 - 4 - badge->width(), 2); // left of the icon
                } else {
                    badge->move(button->width() / 2 + 4, 2);
                }
                badge->show();
            }
            // The accessible name joins label, count text and alert text with commas, e.g.
            // "Drafts, 2 drafts waiting".
            if (shown.count > 0)
                spoken += QStringLiteral(", ") + shown.spoken;
            if (shown.alerts > 0)
                spoken += QStringLiteral(", ") + shown.alertSpoken;
            button->setAccessibleName(spoken);
        }
    }
}

void ShellFrame::_keepSelectedInView()
{
    _scrollToSelected();
    // Once more when the layouts have settled: a bar shown or resized just now has not placed its
    // items yet.
    QTimer::singleShot(0, this, [this] { _scrollToSelected(); });
}

void ShellFrame::_scrollToSelected()
{
    // Only a visible bar is scrolled; the hidden one catches up when a resize makes it visible,
    // since resizeEvent calls _keepSelectedInView.
    if (QAbstractButton* row = _railGroup->checkedButton(); row && _sidebar->isVisible())
        _sidebar->ensureWidgetVisible(row, 0, 8);
    if (QAbstractButton* item = _barGroup->checkedButton(); item && _bottomBar->isVisible())
        _bottomBar->ensureWidgetVisible(item, 8, 0);
}

bool ShellFrame::_scrollBarSideways(const QWheelEvent& wheel)
{
    const QPoint angle = wheel.angleDelta();
    // Equal parts count as sideways, so a zero or purely horizontal turn is left to the scroll
    // area.
    if (qAbs(angle.y()) <= qAbs(angle.x()))
        return false; // a sideways turn: the bar scrolls by itself
    // A touchpad gives pixels; a wheel's notch (120) moves one item.
    const int pixels =
        wheel.pixelDelta().isNull() ? angle.y() * (navItemWidth + navItemSpacing) / 120 : wheel.pixelDelta().y();
    QScrollBar* bar = _bottomBar->horizontalScrollBar();
    bar->setValue(bar->value() - pixels);
    // true consumes the wheel event, so the viewport does not handle it too.
    return true;
}

void ShellFrame::_moveFocus(QButtonGroup* group, QAbstractButton* from, int step)
{
    const QList<QAbstractButton*> buttons = group->buttons();
    if (buttons.isEmpty())
        return;
    // The order is that of addButton, i.e. the list's order; a from outside the group gives -1, so
    // +1 lands on the first button and -1 is clamped to it.
    qsizetype index = buttons.indexOf(from);
    if (step == INT_MIN)
        index = 0;
    else if (step == INT_MAX)
        index = buttons.size() - 1;
    else
        index = qBound<qsizetype>(0, index + step, buttons.size() - 1);
    QAbstractButton* to = buttons[index];
    to->setFocus(Qt::TabFocusReason);
    if (group == _railGroup)
        _sidebar->ensureWidgetVisible(to, 0, 8);
    else
        _bottomBar->ensureWidgetVisible(to, 8, 0);
}

bool ShellFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is checked first because it is not a button.
    if (watched == _bottomBar->viewport() && event->type() == QEvent::Wheel)
        return _scrollBarSideways(*static_cast<QWheelEvent*>(event));
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Objects other than buttons of the two groups go to the base class.
    if (!button)
        return QWidget::eventFilter(watched, event);
    QButtonGroup* group = button->group();
    if (group != _railGroup && group != _barGroup)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) {
        _showBadges();
        // false lets the resize still reach the button itself.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier but the keypad one, e.g. Ctrl+Down, leaves the key to the button.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const bool rail = group == _railGroup;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        // In the sidebar only Up moves back, in the bottom bar only Left; the crosswise arrow is
        // consumed rather than passed on.
        if (rail != (key->key() == Qt::Key_Up))
            return true; // the other direction does nothing here
        _moveFocus(group, button, -1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (rail != (key->key() == Qt::Key_Down))
            return true;
        _moveFocus(group, button, +1);
        return true;
    case Qt::Key_Home:
        _moveFocus(group, button, INT_MIN);
        return true;
    case Qt::Key_End:
        _moveFocus(group, button, INT_MAX);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // click() emits clicked, so the destination is chosen through navigate as with the mouse.
        button->click();
        return true;
    default:
        return false;
    }
}

void ShellFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs once in the frame's life; later show events leave the focus where the user put it.
    if (_focusPlaced)
        return;
    _focusPlaced = true;
    // The selected row or item, unless something has the focus already (a page that took it).
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        return;
    // Takes the button from the bar visible now; with nothing checked only the scrolling runs.
    QAbstractButton* selected = (_wide ? _railGroup : _barGroup)->checkedButton();
    if (selected)
        selected->setFocus(Qt::OtherFocusReason);
    _keepSelectedInView();
}

void ShellFrame::showPage(const QString& name, const QString& label, const std::function<QWidget*()>& make)
{
    // The same name keeps the page and its state; _page is a QPointer, so a page deleted elsewhere
    // reads null and is made again.
    if (_page && _pageName == name)
        return;
    if (_page) {
        QWidget* old = _page.data();
        old->hide();
        _pageArea->removeWidget(old);
        old->deleteLater(); // later: this may run from a slot of the old page
    }
    _pageName = name;
    // make runs only after the old page is out of the layout.
    QWidget* page = make();
    page->setObjectName(QStringLiteral("page_") + name);
    // A page that set its own accessible name keeps it.
    if (page->accessibleName().isEmpty())
        page->setAccessibleName(label);
    _pageArea->addWidget(page);
    page->show();
    _page = page;
}

void ShellFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The new size from the event decides: 959 is narrow, 960 wide.
    const bool wide = event->size().width() >= wideWidth;
    if (wide != _wide) {
        _wide = wide;
        _applyWidth();
        // Called after the bars are swapped, so the subclass sees the new visibility.
        wideChanged();
    }
    // Runs on every resize, not only at a crossing, because a reflow can push the selected row or
    // item out of view.
    _keepSelectedInView();
}

void ShellFrame::_applyWidth()
{
    // One of the two bars is visible at any time, the other hidden.
    _sidebar->setVisible(_wide);
    _bottomBar->setVisible(!_wide);
}

} // namespace kelbrook
