#include "features/records/record_card_delegate.h"

#include "core/panels/card_button.h"
#include "detail/record_list_model.h"

#include <QAbstractItemView>
#include <QPainter>

namespace kelbrook {

namespace {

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
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    CardState state;
    state.pressed = option.state & QStyle::State_Sunken;
    state.hovered = option.state & QStyle::State_MouseOver;
    state.focusOutline = keyboardFocusShown(option);
    paintCard(*painter, QRectF(option.rect.adjusted(0, 0, 0, -gap)).adjusted(1.5, 1.5, -1.5, -1.5), radius, state);

    CardText text;
    text.title = index.data(Qt::DisplayRole).toString();
    if (hasSubtitle(index))
        text.subtitle = index.data(SubtitleRole).toString();
    text.titleFont = option.font;
    text.titleFont.setPixelSize(16);
    text.subtitleFont = option.font;
    text.subtitleFont.setPixelSize(14);
    paintCardText(*painter, option.rect.adjusted(16, 0, -16, -gap), text, state);
    painter->restore();
}

} // namespace kelbrook
