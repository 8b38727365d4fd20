#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace kelbrook {

// One focus ring for the whole application: a rounded outline in the theme's primary colour around
// the control that has the focus, shaped like the control (a pill for buttons, the row's or item's
// radius for the sidebar and the bottom bar), shown only while the focus is being moved with the
// keyboard. A mouse click hides it until the next navigation key (Tab, the arrows, Home, End, Page
// Up/Down). It also keeps the window's Qt::WA_KeyboardFocusChange in step, which views that draw their
// own rings read.
//
// The ring is drawn in the nearest ancestor that holds it whole, so that a control flush with its
// parent's edge (a card in a page's column, a full-width button) is not cut; a control scrolled
// partly out of view shows the ring of its visible part only.
//
// Text fields, drop-downs and lists are left alone: they show focus their own way (the field's
// border, the current card). A widget may say so too (property kOwnFocusRing), or give its own radius
// (property kFocusRadius, in logical pixels).
class FocusRing : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kOwnFocusRing = "ownFocusRing";
    static constexpr const char* kFocusRadius = "focusRadius";
    static constexpr int gap = 3; // between the control's edge and the ring

    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // The ring while it is shown, otherwise null (for tests).
    QWidget* shownRing() const;
    // The control the ring is around (or would be, were the keyboard in use).
    QWidget* target() const { return _target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);
    void update();

    QPointer<QWidget> _target;
    QPointer<QWidget> _ring;
    bool _keyboard = false;
};

} // namespace kelbrook
