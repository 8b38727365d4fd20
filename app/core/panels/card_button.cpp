#include "core/panels/card_button.h"

#include "core/panels/focus_ring.h"
#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_blend.h"
#include "core/theme/material_icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace kelbrook {

namespace {

constexpr int glyphSize = 24; // the leading icon and the chevron
constexpr int iconGap = 16;   // between the leading icon and the text
constexpr int chevronGap = 8; // between the text and the chevron
constexpr int lineGap = 2;    // between the title and the subtitle

QColor cardInk(const ColorScheme& s, CardState state)
{
    return AppTheme::color(state.picked ? s.onSecondaryContainer : s.onSurface);
}

QColor mutedInk(const ColorScheme& s, CardState state)
{
    return AppTheme::color(state.picked ? s.onSecondaryContainer : s.onSurfaceVariant);
}

} // namespace

namespace {

// The fill and outline of a card drawn straight onto the painter.
void strokeCard(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(outline);
    painter.drawPath(path);
}

// The card drawn once into a pixmap of the whole pixels around it: a list paints many cards of one
// size and state, and drawing the pixmap costs far less than filling and stroking the rounded outline
// each time. Null when the painter is not merely moved (scaled or turned) or draws without
// antialiasing: the card is drawn directly then.
QPixmap cardPixmap(const QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline,
                   QPoint& at)
{
    if (painter.transform().type() > QTransform::TxTranslate || !painter.device()
        || !painter.testRenderHint(QPainter::Antialiasing))
        return {};
    const qreal margin = outline.widthF();
    const QRect area = box.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    const QPointF offset = box.topLeft() - QPointF(area.topLeft());
    const qreal ratio = painter.device()->devicePixelRatioF();
    QString key = QStringLiteral("kelbrook_card");
    for (const qreal part : {qreal(area.width()), qreal(area.height()), offset.x(), offset.y(), box.width(),
                             box.height(), radius, margin, ratio})
        key += QLatin1Char('_') + QString::number(part);
    key += QLatin1Char('_') + QString::number(fill.rgba()) + QLatin1Char('_') + QString::number(outline.color().rgba());
    at = area.topLeft();
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(area.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter card(&pixmap);
    card.setRenderHint(QPainter::Antialiasing);
    strokeCard(card, QRectF(offset, box.size()), radius, fill, outline);
    card.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

void paintCard(QPainter& painter, const QRectF& box, qreal radius, CardState state)
{
    const AppTheme& theme = AppTheme::current();
    const ColorScheme& s = theme.scheme();
    QColor fill = AppTheme::color(state.picked ? s.secondaryContainer : theme.cardColor());
    if (state.pressed)
        fill = blendColor(fill, cardInk(s, state), 0.12);
    else if (state.hovered)
        fill = blendColor(fill, cardInk(s, state), 0.06);
    const QPen outline =
        state.focusOutline ? QPen(AppTheme::color(s.primary), 3) : QPen(AppTheme::color(s.outlineVariant), 1);
    QPoint at;
    const QPixmap pixmap = cardPixmap(painter, box, radius, fill, outline, at);
    if (pixmap.isNull()) {
        strokeCard(painter, box, radius, fill, outline);
        return;
    }
    painter.drawPixmap(at, pixmap);
    painter.setPen(outline); // as a card drawn directly leaves it
}

void paintCardText(QPainter& painter, const QRect& area, const CardText& text, CardState state)
{
    const ColorScheme& s = AppTheme::current().scheme();
    const QFontMetrics titleMetrics(text.titleFont);
    painter.setFont(text.titleFont);
    painter.setPen(cardInk(s, state));
    if (text.subtitle.isEmpty()) {
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                         titleMetrics.elidedText(text.title, Qt::ElideRight, area.width()));
        return;
    }
    const QFontMetrics subtitleMetrics(text.subtitleFont);
    const int lines = text.thirdLine.isEmpty() ? 1 : 2;
    const int block = titleMetrics.height() + lines * (lineGap + subtitleMetrics.height());
    const int top = area.top() + (area.height() - block) / 2;
    int titleWidth = area.width();
    if (!text.trailing.isEmpty()) {
        // The trailing text keeps at most half of the line; the title has the rest.
        const QString trailing =
            subtitleMetrics.elidedText(text.trailing, Qt::ElideRight, std::max(0, area.width() / 2));
        const int trailingWidth = subtitleMetrics.horizontalAdvance(trailing);
        painter.setFont(text.subtitleFont);
        painter.setPen(text.trailingAlert && !state.picked ? AppTheme::color(s.error) : mutedInk(s, state));
        painter.drawText(QRect(area.left(), top, area.width(), titleMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, trailing);
        titleWidth = std::max(0, area.width() - trailingWidth - 12);
        painter.setFont(text.titleFont);
        painter.setPen(cardInk(s, state));
    }
    painter.drawText(QRect(area.left(), top, titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text.title, Qt::ElideRight, titleWidth));
    painter.setFont(text.subtitleFont);
    painter.setPen(mutedInk(s, state));
    int lineTop = top + titleMetrics.height() + lineGap;
    for (const QString& line : {text.subtitle, text.thirdLine}) {
        if (line.isEmpty())
            continue;
        painter.drawText(QRect(area.left(), lineTop, area.width(), subtitleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(line, Qt::ElideRight, area.width()));
        lineTop += subtitleMetrics.height() + lineGap;
    }
}

CardButton::CardButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setProperty(FocusRing::kFocusRadius, _radius);
}

void CardButton::setSubtitle(const QString& subtitle)
{
    _subtitle = subtitle;
    updateAccessibleName();
    updateGeometry();
    updateToolTip();
    update();
}

void CardButton::setThirdLine(const QString& thirdLine)
{
    _thirdLine = thirdLine;
    updateAccessibleName();
    updateGeometry();
    updateToolTip();
    update();
}

void CardButton::updateAccessibleName()
{
    QString name = text();
    for (const QString& line : {_subtitle, _thirdLine})
        if (!line.isEmpty())
            name += QStringLiteral(", ") + line;
    setAccessibleName(name);
}

void CardButton::setLeadingIcon(const QString& iconName)
{
    _icon = iconName;
    updateToolTip();
    update();
}

void CardButton::setChevron(bool shown)
{
    _chevron = shown;
    updateToolTip();
    update();
}

void CardButton::setPickable(bool pickable) { setCheckable(pickable); }

void CardButton::setGeometry(int radius, int padding)
{
    _radius = radius;
    _padding = padding;
    setProperty(FocusRing::kFocusRadius, radius);
    updateToolTip();
    update();
}

void CardButton::setSubtitlePixelSize(int pixels)
{
    _subtitlePixels = pixels;
    updateGeometry();
    update();
}

void CardButton::setCardHeight(int height)
{
    _height = height;
    updateGeometry();
}

void CardButton::setArrowsReported(bool reported) { _arrowsReported = reported; }

QSize CardButton::sizeHint() const
{
    if (_height > 0)
        return {320, _height};
    if (_subtitle.isEmpty())
        return {320, oneLineHeight};
    return {320, _thirdLine.isEmpty() ? twoLineHeight : threeLineHeight};
}

CardState CardButton::state() const
{
    CardState state;
    state.pressed = isDown();
    state.hovered = underMouse();
    state.picked = isCheckable() && isChecked();
    return state;
}

CardText CardButton::cardText() const
{
    CardText card;
    card.title = text();
    card.subtitle = _subtitle;
    card.thirdLine = _subtitle.isEmpty() ? QString() : _thirdLine;
    card.titleFont = font();
    card.titleFont.setPixelSize(16);
    card.titleFont.setWeight(QFont::Medium);
    card.subtitleFont = font();
    card.subtitleFont.setPixelSize(_subtitlePixels);
    return card;
}

QRect CardButton::textArea() const
{
    const int left = _icon.isEmpty() ? _padding : _padding + glyphSize + iconGap;
    const int right = _chevron ? _padding + glyphSize + chevronGap : _padding;
    return rect().adjusted(left, 0, -right, 0);
}

void CardButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CardState now = state();
    paintCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, now);
    if (!_icon.isEmpty() || _chevron) {
        p.setFont(iconFont(glyphSize));
        p.setPen(mutedInk(s, now));
    }
    if (!_icon.isEmpty())
        p.drawText(QRect(_padding, 0, glyphSize, height()), Qt::AlignCenter, materialIconText(_icon.toStdString()));
    if (_chevron)
        p.drawText(QRect(width() - _padding - glyphSize, 0, glyphSize, height()), Qt::AlignCenter,
                   materialIconText("chevron_right"));
    paintCardText(p, textArea(), cardText(), now);
}

void CardButton::updateToolTip()
{
    const CardText card = cardText();
    const int width = textArea().width();
    const bool titleCut = QFontMetrics(card.titleFont).horizontalAdvance(card.title) > width;
    const QFontMetrics lineMetrics(card.subtitleFont);
    const bool subtitleCut = lineMetrics.horizontalAdvance(card.subtitle) > width;
    const bool thirdLineCut = lineMetrics.horizontalAdvance(card.thirdLine) > width;
    if (!titleCut && !subtitleCut && !thirdLineCut) {
        setToolTip(QString());
        return;
    }
    QString tip = card.title;
    for (const QString& line : {card.subtitle, card.thirdLine})
        if (!line.isEmpty())
            tip += QLatin1Char('\n') + line;
    setToolTip(plainToolTip(tip));
}

void CardButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    updateToolTip();
}

void CardButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool down = event->key() == Qt::Key_Down;
        if (_arrowsReported)
            emit arrowPressed(down ? 1 : -1);
        else
            focusNextPrevChild(down);
        return;
    }
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void CardButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    emit focusEntered();
}

void CardButton::nextCheckState()
{
    // A picked card stays picked when clicked again.
    setChecked(true);
}

} // namespace kelbrook
