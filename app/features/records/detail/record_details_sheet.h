#pragma once

#include "core/records/shop_record.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;
class QScrollArea;

namespace kelbrook {

class ProviderContainer;

// The overlay of showRecordDetails: covers the whole window (the scrim) and holds the sheet at the
// bottom. It keeps the focus inside itself while open: Tab goes round the controls on the sheet.
class RecordDetailsSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelWidth = 140;
    static constexpr int margin = 24;
    static constexpr int maxSheetWidth = 640;

    // container: what the sheet reads beside the record (a customer's or machine's rentals, the
    // shop's name for a reminder); without one the sheet shows the record alone.
    RecordDetailsSheet(QWidget* window, const ShopRecord& record, ProviderContainer* container = nullptr);
    ~RecordDetailsSheet() override;

    // Takes the window's full size, raises itself and takes the focus.
    void open();
    // Closes (once): gives the focus back, tells the waiting caller and goes.
    void close();

    // The sheet itself (the part that is not the scrim).
    QFrame* sheet() const { return _sheet; }
    // Runs once, when the sheet closes or goes with its window (then from its destructor).
    void setOnClosed(std::function<void()> onClosed) { _onClosed = std::move(onClosed); }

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
    void notifyClosed();

    QPointer<QWidget> _returnFocus;
    std::function<void()> _onClosed;
    int _dragStart = -1;
    int _dragOffset = 0;
    bool _closed = false;
};

} // namespace kelbrook
