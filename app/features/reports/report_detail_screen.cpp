#include "features/reports/report_detail_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/records/shop_record.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"
#include "features/reports/export_csv.h"
#include "features/reports/figure_group.h"
#include "features/reports/record_rows.h"
#include "features/reports/reports_screen.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

const Json* memberOf(const Json& report, const char* key)
{
    if (!report.is_object())
        return nullptr;
    const auto found = report.find(key);
    return found == report.end() ? nullptr : &*found;
}

std::vector<FigureCardData> figuresOf(const Json& figures)
{
    std::vector<FigureCardData> cards;
    for (auto it = figures.begin(); it != figures.end(); ++it)
        cards.push_back(FigureCardData::of(QString::fromStdString(fieldLabel(it.key())), it.key(), it.value(),
                                           QStringLiteral("figure_") + QString::fromStdString(it.key())));
    return cards;
}

} // namespace

ReportDetailScreen::ReportDetailScreen(ProviderContainer& container, std::string code, QString title, QWidget* parent)
    : QWidget(parent), _container(container), _code(std::move(code)), _title(std::move(title)),
      _path(ReportsScreen::detailPath(_code)), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(24, 16, 24, 16);

    auto* panel = new AsyncPanel<Json>(
        AsyncValue<Json>::loading(),
        [this] {
            if (_path)
                _container.invalidate(objectProvider(*_path));
        },
        &ReportDetailScreen::reportIsEmpty, [this](const Json& report) { return _content(report); }, column);
    _panel = panel;
    layout->addWidget(panel, 1);
    layout->addStretch(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    _scope.renderNow();
}

bool ReportDetailScreen::reportIsEmpty(const Json& report)
{
    const Json* figures = memberOf(report, "figures");
    const Json* rows = memberOf(report, "rows");
    const bool hasFigures = figures && figures->is_object() && !figures->empty();
    const bool hasRows = rows && rows->is_array() && !rows->empty();
    return !hasFigures && !hasRows;
}

void ReportDetailScreen::_render()
{
    auto* panel = static_cast<AsyncPanel<Json>*>(_panel);
    if (!_path) {
        panel->setValue(AsyncValue<Json>::data(Json::object())); // nothing to read: the empty state
        return;
    }
    panel->setValue(_scope.watch(objectProvider(*_path)));
}

QWidget* ReportDetailScreen::_content(const Json& report)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const Json* figures = memberOf(report, "figures");
    const Json* rows = memberOf(report, "rows");
    std::vector<ShopRecord> records = rows ? recordsOf(*rows) : std::vector<ShopRecord>();

    const bool hasFigures = figures && figures->is_object() && !figures->empty();
    if (!records.empty() || hasFigures) {
        auto* export_ = new ExportCsvBar(rawOf(records), _title, content);
        if (hasFigures)
            export_->setFigures(*figures);
        layout->addWidget(export_);
        layout->addSpacing(16);
    }
    if (hasFigures)
        layout->addWidget(new FigureGroup(figuresOf(*figures), content));
    layout->addSpacing(24);
    if (records.empty()) {
        auto* none = new TextLabel(tr("No rows in this report."), content);
        setControlKey(none, QStringLiteral("empty_state"), none->text());
        none->setWordWrap(true);
        layout->addWidget(none);
        layout->addStretch(1);
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        return content;
    }
    layout->addWidget(recordRows(std::move(records)), 1);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return content;
}

} // namespace kelbrook
