/*
 * Builds the maintenance page: two checkable segment buttons above an async panel that shows the
 * record list of whichever path is selected. The WatchScope runs _render whenever a watched value
 * changes. _render restyles both segments and gives the panel the value of the list provider for
 * path(). A click on a segment goes through _select, which changes _ordersShown and renders again.
 * The panel's retry invalidates the provider of the path shown at that moment.
 */
#include "features/maintenance/maintenance_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"
#include "features/records/record_list_view.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// Builds one checkable segment with its control key and a minimum width of 120 px; the checked
// state is managed by showSelected and the exclusive group.
QPushButton* segment(const QString& text, const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    setControlKey(button, key, text);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setMinimumWidth(120);
    return button;
}

// The selected segment is tonal, the other outlined.
void showSelected(QPushButton* button, bool selected)
{
    button->setChecked(selected);
    const QString kind = selected ? QStringLiteral("tonal") : QStringLiteral("outlined");
    // The style is re-polished only when the kind really changes. Qt style sheets do not re-read a
    // dynamic property on their own, so the unpolish/polish pair is what makes the tonal or
    // outlined look appear.
    if (button->property(AppTheme::kKind).toString() == kind)
        return;
    button->setProperty(AppTheme::kKind, kind);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace

MaintenanceScreen::MaintenanceScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(16);

    auto* toggle = new QWidget(body);
    auto* row = new QHBoxLayout(toggle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _orders = segment(tr("Orders"), QStringLiteral("maintenance_orders"), toggle);
    _schedules = segment(tr("Schedules"), QStringLiteral("maintenance_schedules"), toggle);
    // An exclusive group unchecks one segment when the other is checked.
    auto* group = new QButtonGroup(toggle);
    group->setExclusive(true);
    group->addButton(_orders);
    group->addButton(_schedules);
    row->addWidget(_orders);
    row->addWidget(_schedules);
    row->addStretch(1);
    connect(_orders, &QPushButton::clicked, this, [this] { _select(true); });
    connect(_schedules, &QPushButton::clicked, this, [this] { _select(false); });

    // Starts in the loading state. A list with no records counts as empty, and _list builds the
    // shown widget.
    auto* panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [](const ShopList& list) { return list.records.empty(); },
        [this](const ShopList& list) { return _list(list); }, body);
    // path() is read when retry is clicked, so only the list currently shown is invalidated and
    // reloaded.
    connect(panel, &AsyncPanelBase::retryRequested, this, [this] { _container.invalidate(listProvider(path())); });
    _panel = panel;
    layout->addWidget(toggle);
    layout->addWidget(panel, 1);
    layout->addStretch(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Maintenance"), body, this));
    setTabOrder(_orders, _schedules);
    // The first render applies the orders selection and starts watching "/maintenance-orders"
    // before any change arrives.
    _scope.renderNow();
}

// For example, _ordersShown true gives "/maintenance-orders" and false gives
// "/maintenance-schedules".
std::string MaintenanceScreen::path() const { return _ordersShown ? "/maintenance-orders" : "/maintenance-schedules"; }

void MaintenanceScreen::_select(bool orders)
{
    if (orders == _ordersShown) {
        _render(); // keeps the toggle showing exactly one segment
        return;
    }
    // The flag must change before renderNow, because path() reads it to choose which provider the
    // scope watches next.
    _ordersShown = orders;
    _scope.renderNow();
}

void MaintenanceScreen::_render()
{
    showSelected(_orders, _ordersShown);
    showSelected(_schedules, !_ordersShown);
    // watch both returns the current value and subscribes, so a later change to this path's list
    // runs _render again.
    static_cast<AsyncPanel<ShopList>*>(_panel)->setValue(_scope.watch(listProvider(path())));
}

QWidget* MaintenanceScreen::_list(const ShopList& list)
{
    auto* view = new RecordListView(list.records);
    // Expands vertically so the list takes the panel's stretch in the column.
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return view;
}

} // namespace kelbrook
