/*
 * Shows one report, read through objectProvider at the path ReportsScreen::detailPath gives for
 * its code. The AsyncPanel handles loading, failure and the empty state, asking reportIsEmpty
 * whether there is anything to show and _content to build the body; its retry invalidates the same
 * provider. _scope calls _render, which hands the value watched through _scope to the panel. The
 * body holds an export bar when there is anything to export, the figure cards, and the rows as a
 * record list or a "No rows" line.
 */
#include "features/reports/report_detail_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/records/shop_record.h"
#include "core/sync/list_providers.h"
#include "core/text/qt_text.h"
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

// The report's member under key when it is of the kind asked for and not empty.
std::optional<JsonTextValue> filledMember(const JsonObjectText& report, std::string_view key, bool object)
{
    const std::optional<JsonTextValue> member = report.member(key);
    if (!member || (object ? !member->isObject() : !member->isArray()))
        return std::nullopt;
    if (member->text().size() <= 2) // "{}" or "[]"
        return std::nullopt;
    return member;
}

// A figure card per member of the figures, each figure read as a number where it is one (a whole
// number beyond 64 bits too, as the nearest double: the card shows it cut to 64 bits).
std::vector<FigureCardData> figuresOf(JsonTextValue figures)
{
    std::vector<FigureCardData> cards;
    figures.forEachMember([&cards](std::string_view key, JsonTextValue value) {
        const QString name = toQString(key);
        // Each card's label comes from fieldLabel, and its control key is "figure_" plus the
        // member's key, so "total_paise" gives "figure_total_paise".
        cards.push_back(FigureCardData::of(QString::fromStdString(fieldLabel(key)), key, parseStoredJson(value.text()),
                                           QStringLiteral("figure_") + name));
        return true;
    });
    return cards;
}

} // namespace

ReportDetailScreen::ReportDetailScreen(ProviderContainer& container, std::string code, QString title, QWidget* parent)
    : QWidget(parent), _container(container), _code(std::move(code)), _title(std::move(title)),
      _path(ReportsScreen::detailPath(_code)), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(24, 16, 24, 16);

    // The panel shows loading until the first render hands it a value.
    auto* panel = new AsyncPanel<JsonObjectText>(
        AsyncValue<JsonObjectText>::loading(), &ReportDetailScreen::reportIsEmpty,
        [this](const JsonObjectText& report) { return _content(report); }, column);
    connect(panel, &AsyncPanelBase::retryRequested, this, [this] {
        // Without a path there is nothing to reload, so retry does nothing.
        if (_path)
            _container.invalidate(objectProvider(*_path));
    });
    _panel = panel;
    layout->addWidget(panel, 1);
    layout->addStretch(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The first render happens here, so the panel shows the provider's value from the start.
    _scope.renderNow();
}

bool ReportDetailScreen::reportIsEmpty(const JsonObjectText& report)
{
    // A report is empty only when it has neither a non-empty figures object nor a non-empty rows
    // array.
    return !filledMember(report, "figures", true) && !filledMember(report, "rows", false);
}

void ReportDetailScreen::_render()
{
    // The cast holds because the constructor stores exactly this panel type in _panel.
    auto* panel = static_cast<AsyncPanel<JsonObjectText>*>(_panel);
    if (!_path) {
        panel->setValue(AsyncValue<JsonObjectText>::data(JsonObjectText())); // nothing to read: the empty state
        return;
    }
    panel->setValue(_scope.watch(objectProvider(*_path)));
}

QWidget* ReportDetailScreen::_content(const JsonObjectText& report)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const std::optional<JsonTextValue> figures = filledMember(report, "figures", true);
    // The rows' records view the report's own text, as a list's records view the list's.
    std::vector<ShopRecord> records = shopRecords(report.objectsOf("rows"));

    // The export bar appears when there is anything to write: rows, figures, or both.
    if (!records.empty() || figures) {
        auto* export_ = new ExportCsvBar(rawOf(records), _title, content);
        if (figures)
            export_->setFigures(figuresForCsv(*figures));
        layout->addWidget(export_);
        layout->addSpacing(16);
    }
    if (figures)
        layout->addWidget(new FigureGroup(figuresOf(*figures), content));
    layout->addSpacing(24);
    // With no rows, the content keeps its natural height and shows a message keyed "empty_state".
    if (records.empty()) {
        auto* none = new TextLabel(tr("No rows in this report."), content);
        setControlKey(none, QStringLiteral("empty_state"), none->text());
        none->setWordWrap(true);
        layout->addWidget(none);
        layout->addStretch(1);
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        return content;
    }
    // The rows take the remaining height, never less than recordRows' default minimum of 280.
    layout->addWidget(recordRows(std::move(records)), 1);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return content;
}

} // namespace kelbrook
