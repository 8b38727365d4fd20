#include "features/records/record_card_delegate.h"

#include "core/theme/app_theme.h"
#include "detail/record_list_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace kelbrook {

namespace {

QColor mixed(const QColor& base, const QColor& over, double amount)
{
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

bool hasSubtitle(const QModelIndex& index)
{
    if (auto* model = qobject_cast<const RecordListModel*>(index.model()))
        return model->hasSubtitle(index.row());
    return index.data(RecordCardDelegate::HasSubtitleRole).toBool();
}

bool keyboardFocusShown(const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return false;
    const QWidget* view = option.widget;
    return view && view->hasFocus() && view->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace

QSize RecordCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    return {width, (hasSubtitle(index) ? twoLineHeight : oneLineHeight) + gap};
}

void RecordCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = AppTheme::current();
    const ColorScheme& s = theme.scheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -gap)).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    QColor fill = AppTheme::color(theme.cardColor());
    const QColor onSurface = AppTheme::color(s.onSurface);
    if (option.state & QStyle::State_Sunken)
        fill = mixed(fill, onSurface, 0.12);
    else if (option.state & QStyle::State_MouseOver)
        fill = mixed(fill, onSurface, 0.06);
    painter->fillPath(path, fill);
    if (keyboardFocusShown(option)) {
        painter->setPen(QPen(AppTheme::color(s.primary), 3));
        painter->drawPath(path);
    } else {
        painter->setPen(QPen(AppTheme::color(s.outlineVariant), 1));
        painter->drawPath(path);
    }

    const QRect text = option.rect.adjusted(16, 0, -16, -gap);
    QFont titleFont = option.font;
    titleFont.setPixelSize(16);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->setFont(titleFont);
    painter->setPen(onSurface);
    if (!hasSubtitle(index)) {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(14);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int lines = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = text.top() + (text.height() - lines) / 2;
    painter->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, text.width()));
    painter->setFont(subtitleFont);
    painter->setPen(AppTheme::color(s.onSurfaceVariant));
    const QString subtitle = index.data(SubtitleRole).toString();
    painter->drawText(QRect(text.left(), top + titleMetrics.height() + 2, text.width(), subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(subtitle, Qt::ElideRight, text.width()));
    painter->restore();
}

} // namespace kelbrook
