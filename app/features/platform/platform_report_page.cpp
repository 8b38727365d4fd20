/*
 * Shows the platform report as one card of label and value rows built from the "/platform/reports"
 * object. _render watches that object's provider and passes its value to the panel, whose builder
 * is reportRows. Retry invalidates the same provider.
 */
#include "features/platform/platform_report_page.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/records/figure_value.h"
#include "core/records/shop_record.h"
#include "core/session/platform_providers.h"
#include "core/theme/app_theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

const std::string reportPath = "/platform/reports";

// The rows on one card, as a two-column grid: labels at the left, values at the right edge.
QWidget* reportRows(const Json& report)
{
    // The card is capped at 720 px wide and only grows vertically as far as its rows need.
    auto* card = new QFrame;
    card->setProperty(AppTheme::kKind, QStringLiteral("card"));
    card->setMaximumWidth(720);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(20, 8, 20, 8);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(0);
    // Column 0 takes all spare width, which pushes the values to the right edge.
    grid->setColumnStretch(0, 1);
    int row = 0;
    // row advances together with the iterator, so each entry gets its own grid row in the object's
    // order.
    for (auto it = report.begin(); it != report.end(); ++it, ++row) {
        const QString label = QString::fromStdString(fieldLabel(it.key()));
        // The label and the figureValue text also form the value's accessible text, for example
        // "Label: 12".
        const QString text = QString::fromStdString(figureValue(it.key(), it.value()));
        auto* name = new TextLabel(label, card);
        name->setWordWrap(true);
        // A minimum height of 44 px per row gives short rows the same height as others.
        name->setMinimumHeight(44);
        auto* value = new TextLabel(text, card);
        setControlKey(value, QStringLiteral("report_") + QString::fromStdString(it.key()),
                      label + QStringLiteral(": ") + text);
        // Values can be selected with the mouse, but they take no keyboard focus.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Negative figures, as judged by isNegativeFigure on the raw value, get the "error" kind.
        if (isNegativeFigure(it.value()))
            value->setProperty(AppTheme::kKind, QStringLiteral("error"));
        QFont font = value->font();
        font.setWeight(QFont::Medium);
        value->setFont(font);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row, 1);
    }
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return card;
}

} // namespace

PlatformReportPage::PlatformReportPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(0, 0, 0, 24);
    auto* panel = new AsyncPanel<JsonObjectText>(
        AsyncValue<JsonObjectText>::loading(), [](const JsonObjectText& object) { return object.empty(); },
        [](const JsonObjectText& object) { return reportRows(object.value()); }, column);
    // Retry drops the cached report so the watch in _render receives a reload.
    connect(panel, &AsyncPanelBase::retryRequested, this,
            [this] { _container.invalidate(platformObjectProvider(reportPath)); });
    _panel = panel;
    layout->addWidget(panel);
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Reports"), scroll, this));
    _scope.renderNow();
}

void PlatformReportPage::_render()
{
    // Watching subscribes the page, so a new report value runs _render again.
    static_cast<AsyncPanel<JsonObjectText>*>(_panel)->setValue(_scope.watch(platformObjectProvider(reportPath)));
}

} // namespace kelbrook
