#pragma once

#include <QObject>

namespace kelbrook {

// Enter (and the keypad's Enter) presses the focused push button or tool button (segments included)
// as Space does, everywhere in the application: one is made beside the focus ring and watches the
// whole application. Disabled buttons, check boxes and radio buttons are left alone; cards and lists
// answer Enter themselves. A key held down presses once.
class EnterClicks : public QObject {
    Q_OBJECT

public:
    explicit EnterClicks(QObject* parent = nullptr);
    ~EnterClicks() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kelbrook
