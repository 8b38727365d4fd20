#include "features/auth/choose_shop_screen.h"

#include "core/panels/control_key.h"
#include "core/panels/focus_ring.h"
#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/sign_out.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// A card with the shop's name and a chevron at the right; the whole card is one button.
class ShopCard : public QAbstractButton {
public:
    ShopCard(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setText(name);
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
        setProperty(FocusRing::kFocusRadius, 16);
    }

    QSize sizeHint() const override { return {320, qMax(64, fontMetrics().height() + 40)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppTheme::current();
        const ColorScheme& s = theme.scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        QColor fill = AppTheme::color(theme.cardColor());
        if (isDown())
            fill = blendOver(fill, AppTheme::color(s.onSurface), 0.12);
        else if (underMouse())
            fill = blendOver(fill, AppTheme::color(s.onSurface), 0.06);
        p.fillPath(path, fill);
        p.setPen(QPen(AppTheme::color(s.outlineVariant), 1));
        p.drawPath(path);

        const int chevron = 24;
        p.setFont(nameFont());
        p.setPen(AppTheme::color(s.onSurface));
        p.drawText(nameRect(), Qt::AlignVCenter | Qt::AlignLeft, shownName());
        p.setFont(iconFont(chevron));
        p.setPen(AppTheme::color(s.onSurfaceVariant));
        p.drawText(QRect(width() - 20 - chevron, 0, chevron, height()), Qt::AlignCenter,
                   materialIconText("chevron_right"));
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        // A name cut with an ellipsis shows in full as the tooltip, as the title bar's does.
        setToolTip(shownName() == text() ? QString() : text());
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
    QFont nameFont() const
    {
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        return f;
    }
    QRect nameRect() const { return rect().adjusted(20, 0, -(20 + 24 + 8), 0); }
    QString shownName() const
    {
        return QFontMetrics(nameFont()).elidedText(text(), Qt::ElideRight, nameRect().width());
    }

    static QColor blendOver(const QColor& base, const QColor& over, double amount)
    {
        return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                                base.greenF() + (over.greenF() - base.greenF()) * amount,
                                base.blueF() + (over.blueF() - base.blueF()) * amount);
    }
};

constexpr int columnWidth = 560;

} // namespace

ChooseShopScreen::ChooseShopScreen(ProviderContainer& container, ShopLogin login, QWidget* parent)
    : QWidget(parent), _container(container), _login(std::move(login))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setProperty(AppTheme::kKind, QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(64);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(24, 0, 24, 0);
    auto* title = new QLabel(tr("Choose a shop"), titleBar);
    title->setObjectName(QStringLiteral("choose_shop_title"));
    title->setProperty(AppTheme::kKind, QStringLiteral("title"));
    title->setMaximumWidth(columnWidth);
    // Centred as the cards' column below is, so that the title stands above the cards.
    titleLayout->addStretch(1);
    titleLayout->addWidget(title, 100);
    titleLayout->addStretch(1);
    outer->addWidget(titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // the cards take the focus, not the area around them
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 8, 24, 24);

    auto* column = new QWidget(page);
    column->setMaximumWidth(columnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* line = new QLabel(tr("This account belongs to more than one shop."), column);
    line->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addSpacing(4);

    QWidget* previous = nullptr;
    for (const ShopCompany& company : _login.companies) {
        auto* card = new ShopCard(QString::fromStdString(company.name), column);
        card->setObjectName(QStringLiteral("shop_") + QString::fromStdString(company.id));
        const std::string id = company.id;
        connect(card, &QAbstractButton::clicked, this,
                [this, id] { _container.notifier(gateProvider).chooseCompany(id); });
        layout->addWidget(card);
        if (previous)
            setTabOrder(previous, card);
        else
            _firstCard = card;
        previous = card;
    }

    auto* other = new QPushButton(tr("Use a different account"), column);
    other->setProperty(AppTheme::kKind, QStringLiteral("text"));
    setControlKey(other, QStringLiteral("use_different_account"), other->text());
    connect(other, &QPushButton::clicked, this, [this] { signOutFromScreen(_container); });
    layout->addSpacing(4);
    layout->addWidget(other, 0, Qt::AlignLeft);
    if (previous)
        setTabOrder(previous, other);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
}

void ChooseShopScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_focused && _firstCard) {
        _focused = true;
        _firstCard->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kelbrook
