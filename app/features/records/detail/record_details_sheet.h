#pragma once

#include "core/records/shop_record.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QFrame;
class QScrollArea;

namespace kelbrook {

class ProviderContainer;

class RecordDetailsSheet;

// What the details sheet shows over its window: covers the whole window (the scrim) and holds the
// sheet at the bottom. It keeps the focus inside itself while open: Tab and Shift+Tab go round the
// controls on the sheet, and keys it does not use go no further than the sheet.
class RecordDetailsOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelWidth = 140;
    static constexpr int margin = 24;
    static constexpr int maxSheetWidth = 640;

    RecordDetailsOverlay(QWidget* window, const ShopRecord& record, ProviderContainer* container);

    // Takes the window's full size, raises itself and takes the focus.
    void open();
    // Closes (once): gives the focus back, signals closing and goes.
    void close();

    // The sheet itself (the part that is not the scrim).
    QFrame* sheet() const { return _sheet; }

signals:
    // The user closed the sheet.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    QFrame* _sheet;
    QScrollArea* _scroll;
    QPointer<QWidget> _returnFocus;
    int _dragStart = -1;
    int _dragOffset = 0;
    bool _closed = false;
};

// One open details sheet, the only maker of its overlay. It signals closed once, when the user
// closes the sheet or when the overlay goes with its window, and then deletes itself. It is not a
// child of the window: a window going first takes the overlay with it, and closed still reaches
// whoever waits for it (a queued slot of this object runs before this object goes).
class RecordDetailsSheet : public QObject {
    Q_OBJECT

public:
    // Opens the sheet of record over window. container: what the sheet reads beside the record (a
    // customer's or machine's rentals, the shop's name for a reminder); without one the sheet shows
    // the record alone.
    static RecordDetailsSheet* open(QWidget* window, const ShopRecord& record, ProviderContainer* container);

    RecordDetailsOverlay* overlay() const { return _overlay; }

signals:
    void closed();

private:
    RecordDetailsSheet(QWidget* window, const ShopRecord& record, ProviderContainer* container);
    void finish();

    QPointer<RecordDetailsOverlay> _overlay;
    bool _finished = false;
};

} // namespace kelbrook
