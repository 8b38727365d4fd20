#pragma once

#include <QObject>

namespace kelbrook {

// Enter (and the keypad's Enter) presses the focused push button or tool button (segments included)
// as Space does, everywhere in the application: one is made beside the focus ring and watches the
// whole application. Disabled buttons, check boxes and radio buttons are left alone; cards and lists
// answer Enter themselves. A key held down presses once. An Enter that comes within scannerGapMs of
// a typed key ends a barcode scanner's code and is left alone.
class EnterClicks : public QObject {
    Q_OBJECT

public:
    static constexpr unsigned long scannerGapMs = 35;

    explicit EnterClicks(QObject* parent = nullptr);
    ~EnterClicks() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    unsigned long _lastTyped = 0; // time stamp of the last key press that typed text
};

} // namespace kelbrook
