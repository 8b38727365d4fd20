/*
 * Implements a card that acts as a button. Each setter stores its value, then refreshes whichever
 * of the accessible name, size hint, tooltip and paint it affects. paintEvent packs state, fonts,
 * text and the icon, text and chevron rectangles into one CardStyleOption for the style's CE_Card.
 * textArea is shared by painting and the tooltip check, so both measure the same width. Enter, Up
 * and Down are handled here; Space and mouse clicks go through QAbstractButton.
 */
#include "core/panels/card_button.h"

#include "core/panels/focus_ring.h"
#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace kelbrook {

namespace {

constexpr int glyphSize = 24; // the leading icon and the chevron
constexpr int iconGap = 16;   // between the leading icon and the text
constexpr int chevronGap = 8; // between the text and the chevron

} // namespace

// The style gets no widget here, so the drawing depends only on box, radius and state.
void paintCard(QPainter& painter, const QRectF& box, qreal radius, CardState state)
{
    CardStyleOption card;
    card.box = box;
    card.radius = radius;
    card.card = state;
    AppTheme::style(nullptr).drawPrimitive(AppStyle::PE_CardPanel, &card, &painter);
}

CardButton::CardButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // The ring's radius follows the card's corner radius; setGeometry keeps the two in step.
    setProperty(FocusRing::kFocusRadius, _radius);
}

void CardButton::setSubtitle(const QString& subtitle)
{
    _subtitle = subtitle;
    // A subtitle changes the name, the height step and what may be cut, so all three are refreshed
    // before repainting.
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
    // Title "Rent" with subtitle "Due today" and no third line gives "Rent, Due today"; empty
    // lines add nothing.
    QString name = text();
    for (const QString& line : {_subtitle, _thirdLine})
        if (!line.isEmpty())
            name += QStringLiteral(", ") + line;
    setAccessibleName(name);
}

void CardButton::setLeadingIcon(const QString& iconName)
{
    _icon = iconName;
    // An icon narrows the text area, so the cut check runs again.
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
    // Padding moves the text area, so the tooltip is rechecked; the size hint ignores radius and
    // padding, so no updateGeometry is needed.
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
    // A height set by setCardHeight wins. Otherwise the hint is 56, 72 or 92 by the lines with
    // text, and a third line without a subtitle counts as none. The width is only a hint, since
    // the policy expands across.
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
    // A checked state counts as picked only on a pickable card.
    state.picked = isCheckable() && isChecked();
    return state;
}

CardText CardButton::cardText() const
{
    CardText card;
    card.title = text();
    card.subtitle = _subtitle;
    // A third line shows only under a subtitle, matching sizeHint.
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
    // With both glyphs and padding 20, a 320-wide card keeps its text from 60 (20 + 24 + 16) to
    // 268 (320 − 20 − 24 − 8).
    const int left = _icon.isEmpty() ? _padding : _padding + glyphSize + iconGap;
    const int right = _chevron ? _padding + glyphSize + chevronGap : _padding;
    return rect().adjusted(left, 0, -right, 0);
}

void CardButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CardStyleOption card;
    card.initFrom(this);
    card.box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    card.radius = _radius;
    card.card = state();
    card.text = cardText();
    card.textArea = textArea();
    card.icon = _icon;
    // Each glyph rectangle spans the full height and is set only when that glyph is shown.
    if (!_icon.isEmpty())
        card.iconRect = QRect(_padding, 0, glyphSize, height());
    if (_chevron)
        card.chevronRect = QRect(width() - _padding - glyphSize, 0, glyphSize, height());
    AppTheme::style(this).drawControl(AppStyle::CE_Card, &card, &p, this);
}

void CardButton::updateToolTip()
{
    const CardText card = cardText();
    const int width = textArea().width();
    // A line is cut when its advance in its own font exceeds the text area; empty lines measure
    // zero and never count.
    const bool titleCut = QFontMetrics(card.titleFont).horizontalAdvance(card.title) > width;
    const QFontMetrics lineMetrics(card.subtitleFont);
    const bool subtitleCut = lineMetrics.horizontalAdvance(card.subtitle) > width;
    const bool thirdLineCut = lineMetrics.horizontalAdvance(card.thirdLine) > width;
    // Clearing here drops a stale tooltip once a wider card shows everything.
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
    // The width decides what is cut, so each resize rechecks the tooltip.
    updateToolTip();
}

void CardButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks at once and is not passed on to the base class.
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool down = event->key() == Qt::Key_Down;
        // Reported arrows let a list move its own pick; otherwise Down moves the focus forward and
        // Up backward.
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
    // Emitted after the base handler, so listeners find the card already focused.
    emit focusEntered();
}

// The override never unchecks, so only a direct setChecked(false) clears a pick.
void CardButton::nextCheckState()
{
    // A picked card stays picked when clicked again.
    setChecked(true);
}

} // namespace kelbrook
