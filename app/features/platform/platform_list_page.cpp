/*
 * Shows one platform list. The path comes from the destination, or "/" when the destination has
 * none. _render hands the panel the watched value of the platform list provider for that path. The
 * panel is built with a retry callback that invalidates the same provider, an emptiness test, and
 * a builder that wraps the records in a RecordListView.
 */
#include "features/platform/platform_list_page.h"

#include "core/panels/async_panel.h"
#include "core/panels/page_frame.h"
#include "core/session/platform_providers.h"
#include "core/text/qt_text.h"
#include "features/records/record_list_view.h"

#include <QVBoxLayout>

namespace kelbrook {

namespace {

using Records = std::vector<ShopRecord>;

} // namespace

PlatformListPage::PlatformListPage(ProviderContainer& container, PlatformDestination destination, QWidget* parent)
    : QWidget(parent), _container(container), _destination(destination),
      _path(destination.path() ? std::string(*destination.path()) : std::string("/")),
      _scope(container, [this] { _render(); })
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 16);
    // Here the retry action is passed straight to the panel's constructor, and it invalidates the
    // provider of _path.
    auto* panel = new AsyncPanel<Records>(
        AsyncValue<Records>::loading(), [this] { _container.invalidate(platformListProvider(_path)); },
        [](const Records& records) { return records.empty(); },
        [](const Records& records) {
            auto* view = new RecordListView(records);
            view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            return static_cast<QWidget*>(view);
        },
        body);
    _panel = panel;
    layout->addWidget(panel, 1);
    layout->addStretch(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(titleOf(destination), body, this));
    _scope.renderNow();
}

QString PlatformListPage::titleOf(PlatformDestination destination)
{
    // Three destinations get titles of their own; every other one falls back to its label.
    switch (destination.value()) {
    case PlatformDestination::kyc:
        return tr("Global KYC");
    case PlatformDestination::settings:
        return tr("System settings");
    case PlatformDestination::audit:
        return tr("Audit logs");
    default:
        return toQString(destination.label());
    }
}

void PlatformListPage::_render()
{
    // _path is fixed at construction, so the page only ever watches the one list provider.
    static_cast<AsyncPanel<Records>*>(_panel)->setValue(_scope.watch(platformListProvider(_path)));
}

} // namespace kelbrook
