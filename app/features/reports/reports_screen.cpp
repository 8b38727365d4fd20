/*
 * Lists the shop's reports and opens one on request. The constructor puts an AsyncPanel in a
 * scrolling column, and _render feeds the panel whatever the watch scope holds for the "/reports"
 * list provider, so a change to that list re-renders the page. The panel calls _list to build one
 * card per record. A card's click passes its record to _open, which derives the code and path with
 * codeOf and detailPath and pushes a ReportDetailScreen onto the nearest PageNavigator. Retry
 * invalidates the list provider so it loads again.
 */
#include "features/reports/reports_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/card_button.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/page_navigator.h"
#include "core/records/shop_record.h"
#include "core/sync/list_providers.h"
#include "core/text/utf8_text.h"
#include "features/reports/report_detail_screen.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

const std::string reportsPath = "/reports";

// True only when "financial" is present and is the JSON boolean true; a string "true" or the
// number 1 does not count.
bool isMoneyReport(const ShopRecord& report)
{
    const std::optional<Json> financial = report.raw().member("financial");
    return financial && financial->is_boolean() && financial->get<bool>();
}

} // namespace

ReportsScreen::ReportsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(0, 0, 0, 24);

    // The panel starts loading until the first render. A list with no records counts as empty, so
    // the panel shows its empty state rather than an empty column.
    auto* panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [](const ShopList& list) { return list.records.empty(); },
        [this](const ShopList& list) { return _list(list); }, column);
    connect(panel, &AsyncPanelBase::retryRequested, this, [this] { _container.invalidate(listProvider(reportsPath)); });
    _panel = panel;
    layout->addWidget(panel);
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Reports"), scroll, this));
    // Fills the panel at once with the provider's current value instead of waiting for the first
    // change.
    _scope.renderNow();
}

std::optional<std::string> ReportsScreen::codeOf(const ShopRecord& report)
{
    // Read where it lies in the record's text: a code that is a whole number of any size keeps every
    // digit on its way into the report's path.
    const std::optional<JsonTextValue> code = report.raw().memberView("code");
    // A null code is treated like a missing one, so no null value ever becomes part of a path.
    if (!code || code->isNull())
        return std::nullopt;
    return plainText(*code);
}

std::optional<std::string> ReportsScreen::detailPath(const std::string& code)
{
    // A segment of "." or ".." resolves to "/reports" itself or its parent, so such codes name no
    // report; every other code is encoded and appended after "/reports/".
    if (code.empty() || code == "." || code == "..")
        return std::nullopt;
    return reportsPath + "/" + encodePathSegment(code);
}

void ReportsScreen::_render()
{
    // The cast holds because the constructor always creates _panel as an AsyncPanel<ShopList>.
    static_cast<AsyncPanel<ShopList>*>(_panel)->setValue(_scope.watch(listProvider(reportsPath)));
}

QWidget* ReportsScreen::_list(const ShopList& reports)
{
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QWidget* previous = nullptr;
    for (const ShopRecord& report : reports.records) {
        const QString title = QString::fromUtf8(report.title());
        // The title, "Money report" under it for a money report, and a chevron at the right.
        auto* card = new CardButton(title, list);
        card->setGeometry(12, 16);
        card->setChevron(true);
        card->setSubtitlePixelSize(13);
        if (isMoneyReport(report))
            card->setSubtitle(tr("Money report"));
        const std::optional<std::string> code = codeOf(report);
        // When there is no code, the record's id keys the card, so every card gets an object name;
        // two reports with the same code get the same name.
        card->setObjectName(QStringLiteral("report_")
                            + (code ? QString::fromStdString(*code) : QString::fromUtf8(report.id())));
        // The record is copied into the lambda, so a click still has it after the list passed to
        // _list is gone.
        connect(card, &QAbstractButton::clicked, this, [this, report] { _open(report); });
        layout->addWidget(card);
        // Tab moves through the cards in the order the service sent them.
        if (previous)
            setTabOrder(previous, card);
        previous = card;
    }
    // The Maximum vertical policy keeps the list no taller than its cards, so the stretch below it
    // takes the spare height.
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return list;
}

void ReportsScreen::_open(const ShopRecord& report)
{
    const std::optional<std::string> code = codeOf(report);
    // A card without a usable code does nothing when clicked.
    if (!code || !detailPath(*code))
        return;
    PageNavigator* navigator = PageNavigator::of(this);
    // A screen that is not inside a navigator has nowhere to push, so nothing opens.
    if (!navigator)
        return;
    const QString title = QString::fromUtf8(report.title());
    navigator->push(new ReportDetailScreen(_container, *code, title), title);
}

} // namespace kelbrook
