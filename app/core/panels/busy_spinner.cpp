/*
 * Draws a spinning arc. A 16 ms timer runs only while the widget is shown; each tick advances
 * _angle by 6 degrees and repaints. paintEvent derives both where the arc starts and how long it
 * is from that one angle.
 */
#include "core/panels/busy_spinner.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QTimer>

namespace kelbrook {

BusySpinner::BusySpinner(QWidget* parent, int diameter) : QWidget(parent), _timer(new QTimer(this)), _diameter(diameter)
{
    setFixedSize(sizeHint());
    setAccessibleName(tr("Loading"));
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 6) % 360;
        update();
    });
}

QSize BusySpinner::sizeHint() const { return {_diameter, _diameter}; }

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 40-pixel spinner gets a 4-pixel stroke; below 30 pixels the stroke stays at 3.
    const int stroke = qMax(3, _diameter / 10);
    QPen pen(AppTheme::color(AppTheme::current().scheme().primary), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The box is inset by half the stroke plus one, so the round caps stay inside the widget.
    const QRectF box =
        QRectF(rect()).adjusted(stroke / 2.0 + 1, stroke / 2.0 + 1, -stroke / 2.0 - 1, -stroke / 2.0 - 1);
    // The arc grows and shrinks while it turns, as the platform's own indicators do.
    const int sweep = 40 + (_angle * 2 % 360 < 180 ? _angle * 2 % 180 : 180 - _angle * 2 % 180) * 3 / 2;
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so the
    // subtraction and the negative span start the arc at the top and run it clockwise, two turns
    // per cycle of _angle; at _angle 45 the sweep is 40 + 90 * 3 / 2 = 175 degrees.
    painter.drawArc(box, (90 - _angle * 2) * 16, -sweep * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _angle = 0; // each showing starts at the top
    _timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    _timer->stop();
    QWidget::hideEvent(event);
}

} // namespace kelbrook
