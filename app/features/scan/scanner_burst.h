#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QKeyEvent;

namespace kelbrook {

// Tells a handheld barcode scanner from a person at the keyboard. A scanner types the code it read,
// then Enter, as a keyboard does, but much faster than anyone types: when at least minLength
// printable characters and the Enter that ends them each arrive within maxGapMs of the key before,
// the run is a scan, and scanned signals the code. Neither the code's keys nor its Enter reach a control.
//
// Only the key presses of the frame's window count, and only while no text field has the focus:
// there the scanner simply types into the field, as it would anywhere else. Outside text fields each
// printable key is held back for maxGapMs: when no further key of a quick run follows, it goes on to
// the control it was typed at (with its release), so a person's key arrives at most maxGapMs late;
// the keys of a scan are dropped, so a space inside a code presses no button and its letters pick no
// item of a drop-down. Key repeats, modifiers, keys with Ctrl, Alt or Meta, and presses without a
// time stamp (0) are never held; they first let any held keys go on, in order.
//
// It watches the application's key presses (each press once, where it is first delivered) and is
// removed when the frame is destroyed:
//     connect(new ScannerBurst(frame), &ScannerBurst::scanned, frame, [](const QString& code) { ... });
class ScannerBurst : public QObject {
    Q_OBJECT

public:
    static constexpr unsigned long maxGapMs = 35;
    static constexpr int minLength = 4;

    explicit ScannerBurst(QWidget* frame);
    ~ScannerBurst() override;

signals:
    // A scanner's run ended: the code it typed.
    void scanned(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> target;
        std::unique_ptr<QKeyEvent> event;
    };

    // Whether the key event is the first delivery of a key event in the frame's window.
    bool _inFrame(QObject* watched) const;
    bool _textFieldHasFocus() const;
    bool _press(QObject* watched, const QKeyEvent& key);
    bool _enter(bool quick);
    void _hold(QObject* target, const QKeyEvent& key);
    // Hands the held keys to their controls, in the order they came; false when one of them closed
    // the frame (and this with it).
    bool _release();
    void _reset();

    QPointer<QWidget> _frame;
    QString _code;
    unsigned long _last = 0; // time stamp of the last key of the run
    std::vector<Held> _held;
    QTimer _holdTimer;
    bool _releasing = false; // the held keys are being handed on: let them pass
};

} // namespace kelbrook
