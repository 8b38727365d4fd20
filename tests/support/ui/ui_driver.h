#pragma once

// Finding and driving controls in widget tests.
//
// A control is named by its key: a widget's objectName, or, for an item of a list view (rows drawn
// by a delegate have no widget), the text the model gives in ControlKeyRole. Only what the user
// could see counts: widgets hidden (or inside a hidden parent) are not found.
//
//     LoginScreen screen(container);
//     showWindow(screen);
//     control(screen, "login_identifier").type("counter@sharma-tools.in");
//     control(screen, "login_submit").click();
//     ASSERT_TRUE(waitUntil([&] { return control(screen, "login_error").exists(); }));
//     EXPECT_EQ(control(screen, "login_error").text(), "Enter the password.");
//
// Waiting is always bounded: waitUntil runs the event loop until the condition holds or the limit
// passes (QTest::qWaitFor) and says which.

#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QAbstractItemView;

namespace kelbrook::test {

class Control {
public:
    Control() = default;
    explicit Control(QWidget* widget, QString key);
    Control(QAbstractItemView* view, const QModelIndex& index, QString key);

    bool exists() const;
    explicit operator bool() const { return exists(); }
    const QString& key() const { return _key; }

    // The widget; for an item, the view that holds it. Null when not found.
    QWidget* widget() const { return _widget; }
    // The item's index; invalid for a widget.
    QModelIndex index() const { return _index; }
    bool isItem() const { return _index.isValid(); }

    // The text the user reads: a label's, a button's, a line edit's or text edit's, a combo box's
    // current text, a window title otherwise; an item's display text.
    QString text() const;
    bool isEnabled() const;
    QString accessibleName() const;
    QString toolTip() const;
    // A widget's focus; an item has it while its view has the focus and the item is current.
    bool hasFocus() const;
    // A check box's or button's check; an item's Qt::CheckStateRole (a picked card).
    bool isChecked() const;

    // A left click at the control's centre (an item is scrolled into view first). A disabled
    // widget ignores it, as it would the user's.
    void click();
    // Replaces what the field holds by typing text into it (select all, then the keys).
    void type(const QString& text);
    // One key press (with modifiers) sent to the control.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    void failIfMissing(const char* action) const;

    QPointer<QWidget> _widget;
    QPointer<QAbstractItemView> _view;
    QPersistentModelIndex _index;
    QString _key;
};

// The first visible control under root with the key (a widget before an item); an empty Control
// when there is none.
Control control(QWidget& root, const QString& key);
// Every visible control under root with the key.
std::vector<Control> controls(QWidget& root, const QString& key);
// Keys of the visible controls under root whose key starts with prefix, in the order found
// (widgets in creation order, then items in row order).
QStringList keysWithPrefix(QWidget& root, const QString& prefix);

// Runs the event loop until condition() holds or the limit passes; true when it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Waits for the control to be there and gives it (an empty Control after the limit).
Control waitForControl(QWidget& root, const QString& key, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Shows widget as a window of the given size and waits until it is exposed and active, so that
// focus and key presses behave as for the user.
void showWindow(QWidget& widget, QSize size = QSize(1200, 800));
// Resizes a shown window and lets the layouts settle.
void resizeWindow(QWidget& widget, QSize size);
// The widget that has the keyboard focus (null when none).
QWidget* focusedWidget();
// One key press sent to whatever has the focus (Tab moves the focus as for the user).
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace kelbrook::test
