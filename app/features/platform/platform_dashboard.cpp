/*
 * Shows the platform dashboard: a greeting built from the platform session, then figure cards for
 * the numeric entries of the "/platform/dashboard" object. _render watches both the session and
 * the dashboard object, so a change to either runs it again. It first rebuilds _greeting, then
 * hands the panel the watched value together with a builder that reads it. _content builds a fresh
 * widget on each call.
 */
#include "features/platform/platform_dashboard.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/records/shop_record.h"
#include "core/session/gate_controller.h"
#include "core/session/platform_providers.h"
#include "core/theme/app_theme.h"
#include "features/reports/figure_group.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// One constant serves both the watch in _render and the retry invalidation, so both reach the same
// provider.
const std::string dashboardPath = "/platform/dashboard";

} // namespace

PlatformDashboard::PlatformDashboard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(0, 0, 0, 24);

    // The content depends on the greeting too, so each render gives the panel new fields.
    auto* panel = new AsyncPanel<JsonObjectText>(
        AsyncValue<JsonObjectText>::loading(), [](const JsonObjectText& object) { return object.empty(); },
        [this](const JsonObjectText& object) { return _content(object.value()); }, column);
    // Retry drops the cached dashboard object so the watch in _render receives a reload.
    connect(panel, &AsyncPanelBase::retryRequested, this,
            [this] { _container.invalidate(platformObjectProvider(dashboardPath)); });
    _panel = panel;
    layout->addWidget(panel);
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Dashboard"), scroll, this));
    _scope.renderNow();
}

void PlatformDashboard::_render()
{
    // With no session, or a session whose userName is empty, the greeting falls back to
    // "Platform". For example, userName "ops" gives "Hello, ops".
    const std::optional<PlatformSession> session = _scope.watch(platformSessionProvider);
    _greeting =
        tr("Hello, %1")
            .arg(session && !session->userName.empty() ? QString::fromStdString(session->userName) : tr("Platform"));
    // _greeting must already be set here, because the builder passed alongside reads it when the
    // panel builds its content.
    static_cast<AsyncPanel<JsonObjectText>*>(_panel)->setFields(
        _scope.watch(platformObjectProvider(dashboardPath)),
        [](const JsonObjectText& object) { return object.empty(); },
        [this](const JsonObjectText& object) { return _content(object.value()); });
}

QWidget* PlatformDashboard::_content(const Json& dashboard)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* greeting = new TextLabel(_greeting, content);
    setControlKey(greeting, QStringLiteral("dashboard_greeting"), _greeting);
    greeting->setProperty(AppTheme::kKind, QStringLiteral("title"));
    greeting->setWordWrap(true);
    layout->addWidget(greeting);

    std::vector<FigureCardData> figures;
    // Entries are visited in the object's own order, and only numbers become cards. For example,
    // {"shops": 12, "note": "x"} yields one card, for "shops".
    for (auto it = dashboard.begin(); it != dashboard.end(); ++it) {
        if (!it.value().is_number())
            continue;
        // Each card's key is "platform_" plus the entry key, for example "platform_shops".
        figures.push_back(FigureCardData::of(QString::fromStdString(fieldLabel(it.key())), it.key(), it.value(),
                                             QStringLiteral("platform_") + QString::fromStdString(it.key())));
    }
    // Without numeric entries only the greeting is shown, since no figure group is added.
    if (!figures.empty())
        layout->addWidget(new FigureGroup(figures, content));
    // A Maximum vertical policy keeps the content at its preferred height; the column's stretch
    // takes the rest of the space.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return content;
}

} // namespace kelbrook
