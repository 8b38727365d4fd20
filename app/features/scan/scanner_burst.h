#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace kelbrook {

// Tells a handheld barcode scanner from a person at the keyboard. A scanner types the code it read,
// then Enter, as a keyboard does, but much faster than anyone types: when at least minLength
// printable characters and the Enter that ends them each arrive within maxGapMs of the key before,
// the run is a scan, and onScan gets the code. That Enter goes no further.
//
// Only the key presses of the frame's window count, and only while no text field has the focus:
// there the scanner simply types into the field, as it would anywhere else. Hand typing is never a
// scan, and a key press without a time stamp (0) never counts. The keys of a scan are not held back:
// outside text fields, printable keys do nothing.
//
// It watches the application's key presses (each press once, where it is first delivered) and is
// removed when the frame is destroyed:
//     new ScannerBurst(frame, [](const QString& code) { ... });
class ScannerBurst : public QObject {
    Q_OBJECT

public:
    static constexpr unsigned long maxGapMs = 35;
    static constexpr int minLength = 4;

    ScannerBurst(QWidget* frame, std::function<void(const QString&)> onScan);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the press is the first delivery of a key press in the frame's window.
    bool _inFrame(QObject* watched) const;
    static bool _textFieldHasFocus();
    void _reset();

    QPointer<QWidget> _frame;
    std::function<void(const QString&)> _onScan;
    QString _code;
    unsigned long _last = 0; // time stamp of the last key of the run
};

} // namespace kelbrook
