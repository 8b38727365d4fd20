#pragma once

#include "core/theme/app_style.h"

#include <QAbstractButton>
#include <QString>

class QPainter;
class QRectF;

namespace kelbrook {

// The rounded fill and outline of a card in box, as the application's style draws it
// (AppStyle::PE_CardPanel): for a painter on something other than a widget.
void paintCard(QPainter& painter, const QRectF& box, qreal radius, CardState state);

// A focusable card that is one button: a title, an optional subtitle line, an optional leading icon
// and trailing chevron. A click, Enter or Space activates it; Up and Down move the focus to the
// previous or next control (or are reported, for a list that moves its own pick). The focus is shown
// by the application's FocusRing, shaped by the card's radius. A cut title or subtitle shows in full
// as the tooltip.
class CardButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int oneLineHeight = 56;
    static constexpr int twoLineHeight = 72;
    static constexpr int threeLineHeight = 92;

    explicit CardButton(const QString& title, QWidget* parent = nullptr);

    // The second line; the accessible name becomes "title, subtitle".
    void setSubtitle(const QString& subtitle);
    const QString& subtitle() const { return _subtitle; }
    // A third line under the subtitle; the accessible name gains it after another ", ".
    void setThirdLine(const QString& thirdLine);
    const QString& thirdLine() const { return _thirdLine; }
    // A material icon before the title, at the card's left padding.
    void setLeadingIcon(const QString& iconName);
    void setChevron(bool shown);
    // A picked card stays picked when clicked again and is drawn in the secondary container.
    void setPickable(bool pickable);
    // The corner radius (also the focus ring's) and the left and right padding. 16 and 20 unless set.
    void setGeometry(int radius, int padding);
    using QAbstractButton::setGeometry;
    void setSubtitlePixelSize(int pixels);
    // A fixed height instead of 56 (one line) or 72 (two lines).
    void setCardHeight(int height);
    // Up and Down are signalled as arrowPressed(-1 or +1) instead of moving the focus.
    void setArrowsReported(bool reported);

    QSize sizeHint() const override;

signals:
    void arrowPressed(int step);
    void focusEntered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void nextCheckState() override;

private:
    CardState state() const;
    CardText cardText() const;
    QRect textArea() const;
    void updateToolTip();

    void updateAccessibleName();

    QString _subtitle;
    QString _thirdLine;
    QString _icon;
    bool _chevron = false;
    bool _arrowsReported = false;
    int _radius = 16;
    int _padding = 20;
    int _subtitlePixels = 14;
    int _height = 0;
};

} // namespace kelbrook
