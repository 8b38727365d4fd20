#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>

class QPainter;
class QRect;
class QRectF;

namespace kelbrook {

// How a card is drawn at this moment.
struct CardState {
    bool pressed = false;
    bool hovered = false;
    bool picked = false;       // a chosen card: the secondary container's colours
    bool focusOutline = false; // a card inside a list view, current while the keyboard moves the focus
};

// The rounded fill and outline of a card in box: the card colour (the secondary container when
// picked) tinted towards its ink while hovered (6 %) or pressed (12 %), a 1 px outline in the
// outline variant, or a 3 px one in the primary colour for focusOutline.
void paintCard(QPainter& painter, const QRectF& box, qreal radius, CardState state);

// The text of a card: the title alone, vertically centred, or the title over a muted subtitle and
// an optional muted third line (2 px apart, the block centred), and an optional trailing text at
// the right of the title's line (muted, or in the error colour) that the title gives way to. Each
// line is cut with an ellipsis to the area's width.
struct CardText {
    QString title;
    QString subtitle;
    QString thirdLine;          // a third line, shown only under a subtitle
    QString trailing;           // a short text at the right of the title's line (a due date)
    bool trailingAlert = false; // drawn in the error colour (overdue)
    QFont titleFont;
    QFont subtitleFont;
};
void paintCardText(QPainter& painter, const QRect& area, const CardText& text, CardState state);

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
