#include "features/more/more_screen.h"

#include "core/navigation/shop_destination.h"
#include "core/panels/focus_ring.h"
#include "core/panels/page_frame.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_blend.h"
#include "core/theme/material_icons.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A card holding one destination: its icon, its label and a chevron at the right.
class DestinationCard : public QAbstractButton {
public:
    DestinationCard(ShopDestination destination, QWidget* parent)
        : QAbstractButton(parent), _icon(toQString(destination.icon()))
    {
        setText(toQString(destination.label()));
        setAccessibleName(text());
        setObjectName(QStringLiteral("more_") + toQString(destination.name()));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
        setProperty(FocusRing::kFocusRadius, 16);
    }

    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppTheme::current();
        const ColorScheme& s = theme.scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        QColor fill = AppTheme::color(theme.cardColor());
        const QColor ink = AppTheme::color(s.onSurface);
        if (isDown() || underMouse()) {
            const double amount = isDown() ? 0.12 : 0.06;
            fill = blendColor(fill, ink, amount);
        }
        p.fillPath(path, fill);
        p.setPen(QPen(AppTheme::color(s.outlineVariant), 1));
        p.drawPath(path);

        const int icon = 24;
        p.setFont(iconFont(icon));
        p.setPen(AppTheme::color(s.onSurfaceVariant));
        p.drawText(QRect(20, 0, icon, height()), Qt::AlignCenter, materialIconText(_icon.toStdString()));
        p.drawText(QRect(width() - 20 - icon, 0, icon, height()), Qt::AlignCenter, materialIconText("chevron_right"));
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(ink);
        const QRect label = rect().adjusted(20 + icon + 16, 0, -(20 + icon + 8), 0);
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, label.width()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            return;
        case Qt::Key_Up:
            focusNextPrevChild(false);
            return;
        case Qt::Key_Down:
            focusNextPrevChild(true);
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

private:
    QString _icon;
};

} // namespace

MoreScreen::MoreScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, list, layout] = makeScrollingColumn();
    scroll->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the focused control scrolls into view
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(8);
    for (ShopDestination destination : moreDestinations) {
        auto* card = new DestinationCard(destination, list);
        connect(card, &QAbstractButton::clicked, this,
                [&container, destination] { container.notifier(destinationProvider).setState(destination); });
        layout->addWidget(card);
    }
    layout->addStretch(1);
    outer->addWidget(new PageFrame(tr("More"), scroll, this));
}

} // namespace kelbrook
