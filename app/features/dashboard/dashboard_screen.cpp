#include "features/dashboard/dashboard_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/page_frame.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/text/number_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/counter/handoff_screen.h"
#include "features/customers/new_customer_screen.h"
#include "features/scan/scan_screen.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

constexpr const char* dailyReportPath = "/reports/daily";

// The count of the report: "figures" then "rental_count" as a whole number, else "—".
QString rentalCount(const Json& report)
{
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

QWidget* reportCard(const Json& report)
{
    auto* card = new QFrame;
    card->setProperty(AppTheme::kKind, QStringLiteral("card"));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(4);
    auto* label = new QLabel(QObject::tr("Today's rentals"), card);
    QFont labelFont = label->font();
    labelFont.setPixelSize(14);
    labelFont.setWeight(QFont::Medium);
    label->setFont(labelFont);
    auto* count = new QLabel(rentalCount(report), card);
    setControlKey(count, QStringLiteral("today_rental_count"));
    count->setAccessibleName(QObject::tr("Today's rentals: %1").arg(count->text()));
    QFont countFont = count->font();
    countFont.setPixelSize(28);
    count->setFont(countFont);
    layout->addWidget(label);
    layout->addWidget(count);
    return card;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

} // namespace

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

    auto* report = new AsyncPanel<Json>(
        AsyncValue<Json>::loading(), [this] { _container.invalidate(objectProvider(dailyReportPath)); },
        [](const Json&) { return false; }, [](const Json& r) { return reportCard(r); }, column);
    _report = report;
    layout->addWidget(report);

    layout->addWidget(heading(tr("Quick actions"), column));
    auto* actions = new QWidget(column);
    new FlowLayout(8, actions);
    _addAction(actions, QStringLiteral("quick_rent_out"), tr("Rent out"), "logout", rentOutShortcut(),
               [this] { _open(new HandoffScreen(_container, true), HandoffScreen::title(true)); });
    _addAction(actions, QStringLiteral("quick_rent_in"), tr("Rent in"), "login", rentInShortcut(),
               [this] { _open(new HandoffScreen(_container, false), HandoffScreen::title(false)); });
    _addAction(actions, QStringLiteral("quick_scan"), tr("Scan QR"), "qr_code_scanner", scanShortcut(),
               [this] { _open(new ScanScreen(_container), ScanScreen::title()); });
    _addAction(actions, QStringLiteral("quick_new_customer"), tr("New customer"), "person_add", newCustomerShortcut(),
               [this] { _open(new NewCustomerScreen(_container), NewCustomerScreen::title()); });
    layout->addWidget(actions);
    layout->addStretch(1);

    outer->addWidget(new PageFrame(tr("Dashboard"), scroll, this));
    _scope.renderNow();
}

void DashboardScreen::_addAction(QWidget* row, const QString& key, const QString& label, const char* icon,
                                 const QKeySequence& shortcut, std::function<void()> onPressed)
{
    auto* button =
        new QPushButton(materialIcon(icon, AppTheme::color(AppTheme::current().scheme().primary)), label, row);
    button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    setControlKey(button, key, label);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tr("%1 (%2)").arg(label, shortcut.toString(QKeySequence::NativeText)));
    row->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, onPressed);
    // Works wherever the focus is in the window while the dashboard is shown.
    auto* keys = new QShortcut(shortcut, button);
    keys->setContext(Qt::WindowShortcut);
    connect(keys, &QShortcut::activated, button, &QPushButton::click);
}

void DashboardScreen::_render()
{
    const std::optional<ShopSession> session = _scope.watch(sessionProvider);
    const bool named = session && !session->userName.empty();
    _greeting->setText(named ? tr("Hello, %1").arg(QString::fromStdString(session->userName))
                             : tr("Today at the counter"));
    _greeting->setAccessibleName(_greeting->text());
    static_cast<AsyncPanel<Json>*>(_report)->setValue(_scope.watch(objectProvider(dailyReportPath)));
}

void DashboardScreen::_open(QWidget* page, const QString& title)
{
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator) {
        delete page;
        return;
    }
    navigator->push(page, title);
}

} // namespace kelbrook
