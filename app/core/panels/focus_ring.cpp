#include "core/panels/focus_ring.h"

#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>
#include <QWidget>

namespace kelbrook {

namespace {

class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setRadius(qreal radius)
    {
        _radius = radius;
        QWidget::update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FocusRingStyleOption ring;
        ring.initFrom(this);
        ring.radius = _radius;
        AppTheme::style(this).drawControl(QStyle::CE_FocusFrame, &ring, &p, this);
    }

private:
    qreal _radius = 8;
};

bool showsItsOwnFocus(const QWidget* w)
{
    if (w->property(FocusRing::kOwnFocusRing).toBool())
        return true;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

qreal radiusFor(const QWidget* w)
{
    const QVariant own = w->property(FocusRing::kFocusRadius);
    if (own.isValid())
        return own.toReal() + FocusRing::gap;
    const QString kind = w->property(AppTheme::kKind).toString();
    if (kind == QLatin1String("railItem"))
        return 12 + FocusRing::gap;
    if (kind == QLatin1String("navItem"))
        return 16 + FocusRing::gap;
    if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w))
        return w->height() / 2.0 + FocusRing::gap;
    return 8 + FocusRing::gap;
}

// The ring's rectangle around target, in target's coordinates.
QRect ringAround(const QWidget* target)
{
    const int room = FocusRing::gap + 1;
    return target->rect().adjusted(-room, -room, room, room);
}

// The widget the ring is drawn in: the nearest ancestor of target that holds the whole ring, so that
// a control flush with its parent's edge (a card in a column, a full-width button) keeps its ring.
QWidget* ringHost(QWidget* target)
{
    const QRect around = ringAround(target);
    QWidget* host = target->parentWidget();
    while (!host->isWindow() && host->parentWidget()) {
        if (host->rect().contains(QRect(target->mapTo(host, around.topLeft()), around.size())))
            break;
        host = host->parentWidget();
    }
    return host;
}

// The part of the ring (in host's coordinates) that may show: what the widgets between target and
// host show of their children, each widened by the ring's room, so that a control scrolled partly
// out of a scroll area's view shows only its visible part's ring.
QRect ringVisible(QWidget* target, QWidget* host, const QRect& ring)
{
    const int room = FocusRing::gap + 1;
    QRect visible = ring;
    for (QWidget* w = target->parentWidget(); w && w != host; w = w->parentWidget())
        visible &= QRect(w->mapTo(host, QPoint(0, 0)), w->size()).adjusted(-room, -room, room, room);
    return visible;
}

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

FocusRing::~FocusRing()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete _ring.data();
}

QWidget* FocusRing::shownRing() const { return _ring && _ring->isVisible() ? _ring.data() : nullptr; }

void FocusRing::follow(QWidget* focus)
{
    _target = focus;
    update();
}

void FocusRing::update()
{
    QWidget* target = _target;
    const bool show = _keyboard && target && target->isVisible() && !showsItsOwnFocus(target) && target->parentWidget()
                      && !target->isWindow();
    if (target && target->window())
        target->window()->setAttribute(Qt::WA_KeyboardFocusChange, _keyboard);
    if (!show) {
        if (_ring)
            _ring->hide();
        return;
    }
    QWidget* host = ringHost(target);
    if (!_ring || _ring->parentWidget() != host) {
        delete _ring.data();
        _ring = new RingWidget(host);
    }
    static_cast<RingWidget*>(_ring.data())->setRadius(radiusFor(target));
    const QRect around = ringAround(target);
    const QRect geometry(target->mapTo(host, around.topLeft()), around.size());
    _ring->setGeometry(geometry);
    const QRect visible = ringVisible(target, host, geometry);
    if (visible.isEmpty()) { // scrolled out of view (an empty mask would show it whole)
        _ring->hide();
        return;
    }
    if (visible == geometry)
        _ring->clearMask();
    else
        _ring->setMask(QRegion(visible.translated(-geometry.topLeft())));
    _ring->show();
    _ring->raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        if (_keyboard) {
            _keyboard = false;
            update();
        }
        break;
    case QEvent::KeyPress:
        if (!_keyboard && isNavigationKey(static_cast<QKeyEvent*>(event)->key())) {
            _keyboard = true;
            update(); // also when the key moves nothing, the ring shows where the focus is
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The ring may live above the control's parent: a scrolled column moves the control with it.
        if (watched == _target.data()
            || (_keyboard && _target && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->isAncestorOf(_target)))
            update();
        break;
    default:
        break;
    }
    return false;
}

} // namespace kelbrook
