/*
 * Builds the dashboard page and the quick actions that the shop frame shares with it. The
 * constructor lays out a scrolling column inside a PageFrame: the greeting, the daily-report
 * panel, a flow of action buttons and the DayBoard. It then calls renderNow once. _render is the
 * callback given to the WatchScope; it reads the session and "/reports/daily" through the scope on
 * every pass and hands the report's async state to the panel. quickActionLook, quickActionShortcut
 * and openQuickAction each switch on the same four actions, so a new action needs a case in all
 * three.
 */
#include "features/dashboard/dashboard_screen.h"

#include "core/json/json_number.h"
#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/page_frame.h"
#include "core/panels/page_navigator.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/counter/handoff_screen.h"
#include "features/customers/new_customer_screen.h"
#include "features/dashboard/day_board.h"
#include "features/scan/scan_screen.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// DayBoard watches the same path, so one report feeds both the count here and the board's figures.
constexpr const char* dailyReportPath = "/reports/daily";

// The count of the report: "figures" then "rental_count" as a whole number, else "—".
QString rentalCount(const Json& report)
{
    // Each failed step falls back to the em dash: a report that is not an object, has no "figures"
    // object, or has no numeric "rental_count". A partial report therefore still renders a card.
    if (!report.is_object())
        return QStringLiteral("\u2014");
    const auto figures = report.find("figures");
    if (figures == report.end() || !figures->is_object())
        return QStringLiteral("\u2014");
    const auto count = figures->find("rental_count");
    if (count == figures->end() || !count->is_number())
        return QStringLiteral("\u2014");
    const std::optional<std::int64_t> whole = wholeNumberOf(*count);
    return whole ? QString::number(*whole) : QStringLiteral("\u2014");
}

// A new card is built from the report each time the panel shows a value. The count's accessible
// name carries the shown text, so a screen reader hears "Today's rentals: 12" or the dash.
QWidget* reportCard(const Json& report)
{
    auto* card = new QFrame;
    card->setProperty(AppTheme::kKind, QStringLiteral("card"));
    // A Maximum vertical policy keeps the card at its content height instead of stretching in the
    // column.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(4);
    auto* label = new TextLabel(QObject::tr("Today's rentals"), card);
    QFont labelFont = label->font();
    labelFont.setPixelSize(14);
    labelFont.setWeight(QFont::Medium);
    label->setFont(labelFont);
    auto* count = new TextLabel(rentalCount(report), card);
    setControlKey(count, QStringLiteral("today_rental_count"));
    count->setAccessibleName(QObject::tr("Today's rentals: %1").arg(count->text()));
    QFont countFont = count->font();
    countFont.setPixelSize(28);
    count->setFont(countFont);
    layout->addWidget(label);
    layout->addWidget(count);
    return card;
}

// Word wrap lets a long greeting, such as one with a long user name, break onto more lines instead
// of widening the column.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new TextLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

struct QuickActionLook {
    QString key;
    QString label;
    const char* icon;
};

// newCustomer breaks out to the shared return after the switch, so every path returns a look. The
// icon string is a name that materialIcon resolves.
QuickActionLook quickActionLook(QuickAction action)
{
    switch (action) {
    case QuickAction::rentOut:
        return {QStringLiteral("quick_rent_out"), QObject::tr("Rent out"), "logout"};
    case QuickAction::rentIn:
        return {QStringLiteral("quick_rent_in"), QObject::tr("Rent in"), "login"};
    case QuickAction::scan:
        return {QStringLiteral("quick_scan"), QObject::tr("Scan QR"), "qr_code_scanner"};
    case QuickAction::newCustomer:
        break;
    }
    return {QStringLiteral("quick_new_customer"), QObject::tr("New customer"), "person_add"};
}

} // namespace

// Ctrl+N is both newCustomer's key and the return after the switch.
QKeySequence quickActionShortcut(QuickAction action)
{
    switch (action) {
    case QuickAction::rentOut:
        return QKeySequence(Qt::CTRL | Qt::Key_O);
    case QuickAction::rentIn:
        return QKeySequence(Qt::CTRL | Qt::Key_I);
    case QuickAction::scan:
        return QKeySequence(Qt::Key_F2);
    case QuickAction::newCustomer:
        break;
    }
    return QKeySequence(Qt::CTRL | Qt::Key_N);
}

// Each case builds a fresh page and pushes it with its title. HandoffScreen's flag picks rent out
// (true) or rent in (false) for both the page and its title.
void openQuickAction(ProviderContainer& container, QWidget* context, QuickAction action)
{
    PageNavigator* navigator = PageNavigator::of(context);
    if (!navigator)
        return;
    switch (action) {
    case QuickAction::rentOut:
        navigator->push(new HandoffScreen(container, true), HandoffScreen::title(true));
        return;
    case QuickAction::rentIn:
        navigator->push(new HandoffScreen(container, false), HandoffScreen::title(false));
        return;
    case QuickAction::scan:
        navigator->push(new ScanScreen(container), ScanScreen::title());
        return;
    case QuickAction::newCustomer:
        navigator->push(new NewCustomerScreen(container), NewCustomerScreen::title());
        return;
    }
}

// _render dereferences _greeting and _report, so its first call is left to renderNow at the end,
// after both are set.
DashboardScreen::DashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, column, layout] = makeScrollingColumn();
    scroll->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the focused control scrolls into view
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(16);

    _greeting = heading(QString(), column);
    _greeting->setObjectName(QStringLiteral("greeting"));
    layout->addWidget(_greeting);

    // The panel starts in the loading state. Its second callback answers false whatever the report
    // holds, and the third builds the card from the report's value.
    auto* report = new AsyncPanel<JsonObjectText>(
        AsyncValue<JsonObjectText>::loading(), [](const JsonObjectText&) { return false; },
        [](const JsonObjectText& r) { return reportCard(r.value()); }, column);
    // Retry invalidates the daily report's provider in the container; _render's next watch passes
    // the panel whatever state follows.
    connect(report, &AsyncPanelBase::retryRequested, this,
            [this] { _container.invalidate(objectProvider(dailyReportPath)); });
    // Stored as the base type; _render casts it back to AsyncPanel<JsonObjectText>, which holds
    // because only this panel is ever assigned here.
    _report = report;
    layout->addWidget(report);

    layout->addWidget(heading(tr("Quick actions"), column));
    auto* actions = new QWidget(column);
    // The FlowLayout installs itself on the actions widget; _addAction relies on row->layout()
    // being this layout.
    new FlowLayout(8, actions);
    // Buttons follow the order of the quickActions array.
    for (QuickAction action : quickActions)
        _addAction(actions, action);
    layout->addWidget(actions);
    layout->addWidget(new DayBoard(container, column));
    layout->addStretch(1);

    outer->addWidget(new PageFrame(tr("Dashboard"), scroll, this));
    _scope.renderNow();
}

// The icon is tinted with the current theme's primary colour. The tooltip pairs the label with the
// shortcut in native text, for example "Rent out (Ctrl+O)".
void DashboardScreen::_addAction(QWidget* row, QuickAction action)
{
    const QuickActionLook look = quickActionLook(action);
    auto* button = new QPushButton(materialIcon(look.icon, AppTheme::color(AppTheme::current().scheme().primary)),
                                   look.label, row);
    button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    setControlKey(button, look.key, look.label);
    button->setIconSize(QSize(20, 20));
    const QKeySequence shortcut = quickActionShortcut(action);
    button->setToolTip(tr("%1 (%2)").arg(look.label, shortcut.toString(QKeySequence::NativeText)));
    row->layout()->addWidget(button);
    // The action is captured by value, so each button opens its own page through the same
    // openQuickAction used by the frame's keys.
    connect(button, &QPushButton::clicked, this, [this, action] { openQuickAction(_container, this, action); });
}

// Both the session and the report are watched on every pass. With no session, or an empty user
// name, the greeting falls back to "Today at the counter".
void DashboardScreen::_render()
{
    const std::optional<ShopSession> session = _scope.watch(sessionProvider);
    const bool named = session && !session->userName.empty();
    _greeting->setText(named ? tr("Hello, %1").arg(QString::fromStdString(session->userName))
                             : tr("Today at the counter"));
    // The accessible name is refreshed along with the text, so it never reads an older greeting.
    _greeting->setAccessibleName(_greeting->text());
    static_cast<AsyncPanel<JsonObjectText>*>(_report)->setValue(_scope.watch(objectProvider(dailyReportPath)));
}

} // namespace kelbrook
