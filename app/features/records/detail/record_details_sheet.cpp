/*
 * Builds a bottom sheet of a record's details. The sheet covers its parent window with a scrim and
 * sits centred at the bottom, no wider than maxSheetWidth and no taller than nine tenths of the
 * window. One event filter handles the window's resizes and the handle's mouse events. Dragging
 * the handle moves the sheet down, and a drag of dragToClose or more closes it. open remembers the
 * focused widget, then places and shows the overlay. close hides the sheet, returns focus,
 * schedules deletion and runs the closed callback once; the destructor runs that callback if close
 * never did. Keys and Tab stay inside the sheet.
 */
#include "detail/record_details_sheet.h"

#include "detail/record_sheet_extras.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/records/rental_parties.h"
#include "core/text/qt_text.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace kelbrook {

namespace {

// Height of the handle strip. place also adds it to the content height.
constexpr int handleArea = 28;
// How far the handle must be dragged down for the sheet to close.
constexpr int dragToClose = 96;

// Builds a wrapping, top-left aligned label whose text can be selected with the mouse; every text
// on the sheet uses it.
QLabel* plainLabel(const QString& value, QWidget* parent)
{
    auto* label = new TextLabel(parent);
    label->setText(value);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The grab handle drawn at the top of the sheet.
class SheetHandle : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::current().scheme().onSurfaceVariant));
        // Draws a 32 × 4 bar, centred horizontally, 12 px from the top of the handle.
        const QRectF bar((width() - 32) / 2.0, 12, 32, 4);
        p.drawRoundedRect(bar, 2, 2);
    }
};

// Builds the sheet's column: the title, an optional parties line, a grid of label and value rows,
// and any extras for the record.
QWidget* detailContent(const ShopRecord& record, ProviderContainer* container, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(RecordDetailsSheet::margin, 0, RecordDetailsSheet::margin, RecordDetailsSheet::margin);
    column->setSpacing(16);

    auto* title = plainLabel(toQString(record.title()), content);
    title->setObjectName(QStringLiteral("details_title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    column->addWidget(title);
    // Who and what the record is about, under its heading, when it names a customer or a machine.
    const RentalParties parties = rentalParties(record);
    // The parties line is added only when the record names a customer or a machine.
    if (!parties.customer.empty() || !parties.machine.empty()) {
        auto* who = plainLabel(toQString(parties.whoAndWhat()), content);
        who->setObjectName(QStringLiteral("details_parties"));
        who->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
        column->addWidget(who);
    }

    const std::vector<DetailLine> lines = recordDetails(record);
    if (!lines.empty()) {
        auto* rows = new QGridLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setHorizontalSpacing(12);
        rows->setVerticalSpacing(10);
        // Labels are fixed at labelWidth, and column 1 takes the remaining width.
        rows->setColumnMinimumWidth(0, RecordDetailsSheet::labelWidth);
        rows->setColumnStretch(1, 1);
        int row = 0;
        for (const DetailLine& line : lines) {
            auto* label = plainLabel(toQString(line.label), content);
            label->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
            label->setFixedWidth(RecordDetailsSheet::labelWidth);
            label->setObjectName(QStringLiteral("details_label"));
            auto* value = plainLabel(toQString(line.value), content);
            value->setObjectName(QStringLiteral("details_value"));
            value->setMinimumWidth(1);
            // The accessible name joins label and value, for example "Status: Open".
            value->setAccessibleName(toQString(line.label) + QStringLiteral(": ") + toQString(line.value));
            rows->addWidget(label, row, 0, Qt::AlignTop);
            rows->addWidget(value, row, 1, Qt::AlignTop);
            ++row;
        }
        column->addLayout(rows);
    }
    // Extras are added only when recordSheetExtras returns a widget.
    if (QWidget* extras = recordSheetExtras(record, container, content))
        column->addWidget(extras);
    column->addStretch(1);
    return content;
}

} // namespace

RecordDetailsSheet::RecordDetailsSheet(QWidget* window, const ShopRecord& record, ProviderContainer* container)
    : QWidget(window), _sheet(new QFrame(this)), _scroll(new QScrollArea(_sheet))
{
    setObjectName(QStringLiteral("record_details"));
    setAccessibleName(toQString(record.title()));
    setFocusPolicy(Qt::StrongFocus);
    // Mouse events that are left unaccepted are not passed on to the window beneath.
    setAttribute(Qt::WA_NoMousePropagation);

    _sheet->setObjectName(QStringLiteral("record_details_sheet"));
    _sheet->setAttribute(Qt::WA_StyledBackground); // its fill and rounded top: the style sheet's
    auto* layout = new QVBoxLayout(_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* handle = new SheetHandle(_sheet);
    handle->setFixedHeight(handleArea);
    handle->setCursor(Qt::SizeVerCursor);
    // The handle's mouse events go through eventFilter, which drives dragging.
    handle->installEventFilter(this);
    layout->addWidget(handle);

    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setObjectName(QStringLiteral("details_viewport"));
    QWidget* content = detailContent(record, container, _scroll);
    content->setObjectName(QStringLiteral("details_content"));
    _scroll->setWidget(content);
    layout->addWidget(_scroll, 1);

    // The window's resizes also go through eventFilter, so the sheet is placed again.
    window->installEventFilter(this);
}

RecordDetailsSheet::~RecordDetailsSheet()
{
    // Sets _closed so a close arriving during destruction does nothing; the callback still runs if
    // close never did.
    _closed = true;
    notifyClosed();
}

void RecordDetailsSheet::notifyClosed()
{
    // std::exchange clears the callback before calling it, so a second notifyClosed finds nothing
    // to run.
    if (auto onClosed = std::exchange(_onClosed, nullptr))
        onClosed();
}

void RecordDetailsSheet::open()
{
    // This widget gets focus back in close.
    _returnFocus = QApplication::focusWidget();
    place();
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
}

void RecordDetailsSheet::close()
{
    // Repeated calls, for example a drag release after a click outside, do nothing.
    if (_closed)
        return;
    _closed = true;
    hide();
    if (_returnFocus)
        _returnFocus->setFocus(Qt::PopupFocusReason);
    // deleteLater is used because close runs from this object's own event handlers.
    deleteLater();
    notifyClosed();
}

void RecordDetailsSheet::place()
{
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    const int width = qMin(window->width(), maxSheetWidth);
    QWidget* content = _scroll->widget();
    // heightForWidth gives a value of 0 or less when the content has no width-dependent height; in
    // that case the size hint is used.
    const int contentHeight =
        content->heightForWidth(width) > 0 ? content->heightForWidth(width) : content->sizeHint().height();
    // For example, in a 400 × 600 window with 300 px of content, the height is min(540, 28 + 300)
    // = 328. With a drag offset of 50, the top edge is at 600 − 328 + 50 = 322.
    const int height = qMin(window->height() * 9 / 10, handleArea + contentHeight);
    _sheet->setGeometry((window->width() - width) / 2, window->height() - height + _dragOffset, width, height);
}

bool RecordDetailsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    // The handle and the window are the only objects that install this filter, so anything other
    // than the window is the handle.
    if (watched != parentWidget()) { // the handle
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return QWidget::eventFilter(watched, event);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Global coordinates are used so that moving the sheet under the cursor does not shift the
        // reference point.
        const int y = qRound(mouse->globalPosition().y());
        if (type == QEvent::MouseButtonPress) {
            if (mouse->button() == Qt::LeftButton)
                _dragStart = y;
            return true;
        }
        if (type == QEvent::MouseMove) {
            if (_dragStart >= 0) {
                // The offset is clamped at 0, so dragging upward never lifts the sheet above its
                // resting place.
                _dragOffset = qMax(0, y - _dragStart);
                place();
            }
            return true;
        }
        // On release, an offset of 120 is at least 96 and closes the sheet; an offset of 40 snaps
        // it back to 0.
        if (_dragStart >= 0) {
            _dragStart = -1;
            if (_dragOffset >= dragToClose) {
                close();
            } else {
                _dragOffset = 0;
                place();
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RecordDetailsSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor scrim = AppTheme::color(AppTheme::current().scheme().scrim);
    // The window behind is dimmed by the theme's scrim colour at 32% opacity.
    scrim.setAlphaF(0.32f);
    p.fillRect(rect(), scrim);
}

void RecordDetailsSheet::mousePressEvent(QMouseEvent* event)
{
    // A press outside the sheet's frame, or the mouse Back button, closes the sheet.
    if (event->button() == Qt::BackButton || !_sheet->geometry().contains(event->position().toPoint())) {
        close();
        return;
    }
    // Presses inside the sheet are accepted, so they do not reach the window.
    event->accept();
}

void RecordDetailsSheet::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void RecordDetailsSheet::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void RecordDetailsSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape, Back and Alt+Left all count as going back.
    const bool back = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back
                      || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (back) {
        close();
        return;
    }
    QScrollBar* bar = _scroll->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        event->accept(); // nothing reaches the page below while the sheet is open
        return;
    }
}

bool RecordDetailsSheet::focusNextPrevChild(bool next)
{
    // Round the sheet's own controls (the sheet itself standing for "none of them"), never out of it.
    QList<QWidget*> stops{this};
    // Walks the focus chain once around, keeping descendants that are visible, enabled and take
    // Tab focus.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    }
    // With no controls, focus stays where it is and Tab does not leave the sheet.
    if (stops.size() == 1)
        return true;
    QWidget* focus = QApplication::focusWidget();
    // When focus is on none of the stops, for example on the sheet itself, counting starts from
    // index 0.
    qsizetype at = stops.indexOf(focus);
    if (at < 0)
        at = 0;
    const qsizetype count = stops.size();
    // For example, with count 3 (the sheet and two controls), Tab at index 2 goes to (2 + 1) % 3 =
    // 0, the sheet. Shift+Tab at 0 goes to (0 + 2) % 3 = 2.
    stops[(at + (next ? 1 : count - 1)) % count]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace kelbrook
