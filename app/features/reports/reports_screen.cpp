#include "features/reports/reports_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/page_navigator.h"
#include "core/records/shop_record.h"
#include "core/sync/store_providers.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_blend.h"
#include "core/theme/material_icons.h"
#include "features/reports/report_detail_screen.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

const std::string reportsPath = "/reports";

// A report's card: the title, "Money report" under it for a money report, and a chevron at the right.
// The whole card is one button (a click, Enter or Space).
class ReportCard : public QAbstractButton {
public:
    ReportCard(const QString& title, bool money, QWidget* parent) : QAbstractButton(parent), _money(money)
    {
        setText(title);
        setAccessibleName(money ? title + QStringLiteral(", ") + tr("Money report") : title);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    bool isMoneyReport() const { return _money; }
    QSize sizeHint() const override { return {320, _money ? 72 : 56}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppTheme::current();
        const ColorScheme& s = theme.scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor fill = AppTheme::color(theme.cardColor());
        if (isDown())
            fill = blendColor(fill, AppTheme::color(s.onSurface), 0.12);
        else if (underMouse())
            fill = blendColor(fill, AppTheme::color(s.onSurface), 0.06);
        p.fillPath(path, fill);
        p.setPen(QPen(AppTheme::color(hasFocus() ? s.primary : s.outlineVariant), hasFocus() ? 2 : 1));
        p.drawPath(path);

        const int chevron = 24;
        const QRect text = rect().adjusted(16, 0, -(16 + chevron + 8), 0);
        QFont titleFont = font();
        titleFont.setPixelSize(16);
        titleFont.setWeight(QFont::Medium);
        const QFontMetrics titleMetrics(titleFont);
        p.setFont(titleFont);
        p.setPen(AppTheme::color(s.onSurface));
        if (!_money) {
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       titleMetrics.elidedText(this->text(), Qt::ElideRight, text.width()));
        } else {
            QFont lineFont = font();
            lineFont.setPixelSize(13);
            const int lineHeight = QFontMetrics(lineFont).height();
            const int top = (height() - titleMetrics.height() - 2 - lineHeight) / 2;
            p.drawText(QRect(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       titleMetrics.elidedText(this->text(), Qt::ElideRight, text.width()));
            p.setFont(lineFont);
            p.setPen(AppTheme::color(s.onSurfaceVariant));
            p.drawText(QRect(text.left(), top + titleMetrics.height() + 2, text.width(), lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, tr("Money report"));
        }
        p.setFont(iconFont(chevron));
        p.setPen(AppTheme::color(s.onSurfaceVariant));
        p.drawText(QRect(width() - 16 - chevron, 0, chevron, height()), Qt::AlignCenter,
                   materialIconText("chevron_right"));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool _money;
};

bool isMoneyReport(const ShopRecord& report)
{
    const std::optional<Json> financial = report.raw.member("financial");
    return financial && financial->is_boolean() && financial->get<bool>();
}

} // namespace

ReportsScreen::ReportsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(0, 0, 0, 24);

    auto* panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _container.invalidate(listProvider(reportsPath)); },
        [](const ShopList& list) { return list.records.empty(); }, [this](const ShopList& list) { return _list(list); },
        column);
    _panel = panel;
    layout->addWidget(panel);
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Reports"), scroll, this));
    _scope.renderNow();
}

std::optional<std::string> ReportsScreen::codeOf(const ShopRecord& report)
{
    const std::optional<Json> code = report.raw.member("code");
    if (!code || code->is_null())
        return std::nullopt;
    return plainText(*code);
}

std::optional<std::string> ReportsScreen::detailPath(const std::string& code)
{
    if (code.empty() || code == "." || code == "..")
        return std::nullopt;
    return reportsPath + "/" + encodePathSegment(code);
}

void ReportsScreen::_render()
{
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
        const QString title = QString::fromUtf8(report.title);
        auto* card = new ReportCard(title, isMoneyReport(report), list);
        const std::optional<std::string> code = codeOf(report);
        card->setObjectName(QStringLiteral("report_") + (code ? QString::fromStdString(*code) : QString::fromUtf8(report.id)));
        connect(card, &QAbstractButton::clicked, this, [this, report] { _open(report); });
        layout->addWidget(card);
        if (previous)
            setTabOrder(previous, card);
        previous = card;
    }
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return list;
}

void ReportsScreen::_open(const ShopRecord& report)
{
    const std::optional<std::string> code = codeOf(report);
    if (!code || !detailPath(*code))
        return;
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        return;
    const QString title = QString::fromUtf8(report.title);
    navigator->push(new ReportDetailScreen(_container, *code, title), title);
}

} // namespace kelbrook
