/*
 * Builds the accounting page: a subtitle, a panel of ledger figures and a panel of journal
 * entries. Each panel is an AsyncPanel fed by a provider that the WatchScope watches. The scope's
 * callback _render reads both providers again and hands their current AsyncValue to the panels,
 * which pick a loading, error, empty or content state and call _figures or _entries to build the
 * content. Each panel's retry invalidates only its own provider, and the watch then runs _render
 * again.
 */
#include "features/accounting/accounting_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"
#include "features/reports/export_csv.h"
#include "features/reports/figure_group.h"
#include "features/reports/record_rows.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace kelbrook {

namespace {

// The same string goes to the watch in _render and to the invalidate on retry, so a retry reloads
// what is shown.
const std::string ledgerPath = "/ledger";
const std::string entriesPath = "/ledger/entries";

struct LedgerFigure {
    const char* key;
    const char* label;
};

// The ledger figures the page shows, in this order and with these labels; every other key is left out.
constexpr std::array<LedgerFigure, 8> kLedgerFigures = {{
    {"income_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Income")},
    {"expense_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Expenses")},
    {"profit_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Profit")},
    {"deposit_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Deposits held")},
    {"outstanding_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Outstanding")},
    {"supplier_payable_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Supplier payable")},
    {"purchases_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Purchases")},
    {"supplier_payments_paise", QT_TRANSLATE_NOOP("AccountingScreen", "Supplier payments")},
}};

// A null kind leaves the theme property unset, so the label takes the default text style.
QLabel* textLine(const QString& text, const char* kind, QWidget* parent)
{
    auto* label = new TextLabel(text, parent);
    if (kind)
        label->setProperty(AppTheme::kKind, QString::fromUtf8(kind));
    label->setWordWrap(true);
    return label;
}

} // namespace

AccountingScreen::AccountingScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);

    layout->addWidget(
        textLine(tr("These figures are the journal lines. A deposit is not income."), "subtitle", column));
    auto* ledger = new AsyncPanel<JsonObjectText>(
        AsyncValue<JsonObjectText>::loading(), [](const JsonObjectText& object) { return object.empty(); },
        [this](const JsonObjectText& object) { return _figures(object.value()); }, column);
    connect(ledger, &AsyncPanelBase::retryRequested, this,
            [this] { _container.invalidate(objectProvider(ledgerPath)); });
    _ledger = ledger;
    layout->addWidget(ledger);
    layout->addSpacing(8);
    auto* heading = textLine(tr("Entries"), "title", column);
    heading->setAccessibleName(heading->text());
    layout->addWidget(heading);
    auto* entries = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [](const ShopList& list) { return list.records.empty(); },
        [this](const ShopList& list) { return _entries(list); }, column);
    connect(entries, &AsyncPanelBase::retryRequested, this,
            [this] { _container.invalidate(listProvider(entriesPath)); });
    _entryPanel = entries;
    layout->addWidget(entries, 1);
    layout->addStretch(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Accounting"), scroll, this));
    // Both panel pointers are assigned by now, which _render needs because it dereferences them.
    _scope.renderNow();
}

void AccountingScreen::_render()
{
    // The casts must match the AsyncPanel types created in the constructor.
    static_cast<AsyncPanel<JsonObjectText>*>(_ledger)->setValue(_scope.watch(objectProvider(ledgerPath)));
    static_cast<AsyncPanel<ShopList>*>(_entryPanel)->setValue(_scope.watch(listProvider(entriesPath)));
}

QWidget* AccountingScreen::_figures(const Json& ledger)
{
    std::vector<FigureCardData> figures;
    // Cards follow the table's order, not the order of the keys in the JSON.
    for (const LedgerFigure& figure : kLedgerFigures) {
        const auto found = ledger.find(figure.key);
        // Missing keys and non-numeric values, such as strings or null, are skipped without a
        // card.
        if (found == ledger.end() || !found->is_number())
            continue;
        // The control key joins the prefix and the key, so income_paise gets
        // "figure_income_paise".
        figures.push_back(FigureCardData::of(tr(figure.label), figure.key, *found,
                                             QStringLiteral("figure_") + QString::fromUtf8(figure.key)));
    }
    if (figures.empty()) {
        auto* none = new QWidget; // keys, but none of the table's: no cards and no empty state
        // The Maximum policy and zero height keep the panel from taking any room in the column.
        none->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        none->setFixedHeight(0);
        return none;
    }
    return new FigureGroup(figures);
}

QWidget* AccountingScreen::_entries(const ShopList& entries)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The export bar and the rows below are built from the same records.
    layout->addWidget(new ExportCsvBar(rawOf(entries.records), tr("Ledger entries"), content));
    layout->addWidget(recordRows(entries.records), 1);
    // With a stretch of 1 here and in the page layout, the entry list takes the remaining height.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return content;
}

} // namespace kelbrook
