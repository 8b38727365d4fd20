/*
 * Finds controls under a root widget by key and drives them with simulated mouse and key input for
 * widget tests. search collects matching widgets by objectName first, then the items of every
 * shown item view whose ControlKeyRole matches; control, controls and keysWithPrefix all read its
 * list. A Control keeps guarded pointers and a persistent index, so a widget deleted or a row
 * removed after the search makes exists() false instead of leaving a dangling pointer. Each action
 * reports a missing control as a non-fatal test failure and then does nothing.
 */
#include "support/ui/ui_driver.h"

#include "core/panels/click_on_enter.h"
#include "core/panels/control_key.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace kelbrook::test {

namespace {

// The root counts unless it is an explicitly hidden window; other widgets are judged by
// isVisibleTo(&root), so a search works before the root's own window is shown.
bool shown(const QWidget& root, const QWidget* widget)
{
    return widget == &root ? !root.isHidden() || !root.isWindow() : widget->isVisibleTo(&root);
}

// Only column 0 is read, depth first, so a parent row comes before its children and the rows keep
// model order.
void collectItems(QAbstractItemView* view, const QModelIndex& parent, const QString& key, bool prefix,
                  std::vector<Control>& found)
{
    QAbstractItemModel* model = view->model();
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString itemKey = index.data(ControlKeyRole).toString();
        if (!itemKey.isEmpty() && (prefix ? itemKey.startsWith(key) : itemKey == key))
            found.emplace_back(view, index, itemKey);
        if (model->hasChildren(index))
            collectItems(view, index, key, prefix, found);
    }
}

// A widget or item with an empty name never matches, so even keysWithPrefix(root, "") lists only
// named controls.
std::vector<Control> search(QWidget& root, const QString& key, bool prefix)
{
    std::vector<Control> found;
    auto matches = [&](const QString& name) { return prefix ? name.startsWith(key) : name == key; };
    // The root is taken on its name alone, without the visibility test below.
    if (!root.objectName().isEmpty() && matches(root.objectName()))
        found.emplace_back(&root, root.objectName());
    const auto widgets = root.findChildren<QWidget*>();
    for (QWidget* w : widgets)
        if (!w->objectName().isEmpty() && matches(w->objectName()) && shown(root, w))
            found.emplace_back(w, w->objectName());
    // Items are gathered only after all widgets, which is why control() prefers a widget to an
    // item with the same key.
    for (QWidget* w : widgets) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (view && view->model() && shown(root, view))
            collectItems(view, view->rootIndex(), key, prefix, found);
    }
    return found;
}

} // namespace

Control::Control(QWidget* widget, QString key) : _widget(widget), _key(std::move(key)) {}

Control::Control(QAbstractItemView* view, const QModelIndex& index, QString key)
    : _widget(view), _view(view), _index(index), _key(std::move(key))
{}

// A Control built from nullptr after a failed search fails the first test; an item also needs its
// view alive and its index still valid.
bool Control::exists() const { return _widget && (!_view || _index.isValid()); }

void Control::failIfMissing(const char* action) const
{
    if (!exists())
        ADD_FAILURE() << "cannot " << action << " the control \"" << _key.toStdString() << "\": it is not on screen";
}

QString Control::text() const
{
    if (!exists())
        return {};
    if (isItem())
        return _index.data(Qt::DisplayRole).toString();
    QWidget* w = _widget;
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    return w->windowTitle();
}

bool Control::isEnabled() const
{
    if (!exists())
        return false;
    // An item is enabled only when both its view and its own ItemIsEnabled flag are.
    if (isItem())
        return _widget->isEnabled() && (_index.flags() & Qt::ItemIsEnabled);
    return _widget->isEnabled();
}

QString Control::accessibleName() const
{
    if (!exists())
        return {};
    if (isItem())
        return _index.data(Qt::AccessibleTextRole).toString();
    return _widget->accessibleName();
}

QString Control::toolTip() const
{
    if (!exists())
        return {};
    if (isItem())
        return _index.data(Qt::ToolTipRole).toString();
    return _widget->toolTip();
}

bool Control::hasFocus() const
{
    if (!exists() || !_widget->hasFocus())
        return false;
    // An item has the focus while its view has it and it is the view's current item.
    return !isItem() || (_view && _view->currentIndex() == QModelIndex(_index));
}

bool Control::isChecked() const
{
    if (!exists())
        return false;
    // A partially checked item reads as unchecked.
    if (isItem())
        return _index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    auto* button = qobject_cast<QAbstractButton*>(_widget.data());
    return button && button->isChecked();
}

void Control::click()
{
    failIfMissing("click");
    if (!exists())
        return;
    // Scrolling first makes visualRect a rectangle inside the viewport; the click goes to the
    // viewport, which takes the view's mouse events.
    if (isItem()) {
        _view->scrollTo(_index);
        const QRect rect = _view->visualRect(_index);
        QTest::mouseClick(_view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        return;
    }
    QTest::mouseClick(_widget, Qt::LeftButton, Qt::NoModifier, _widget->rect().center());
}

void Control::type(const QString& text)
{
    failIfMissing("type into");
    if (!exists())
        return;
    QWidget* w = isItem() ? _view->viewport() : _widget.data();
    // Ctrl+A selects everything so the typed text replaces it; for empty text the selection is
    // deleted instead. A field holding "abc" given type("") gets Ctrl+A then Delete.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(w, Qt::Key_Delete);
        return;
    }
    // QTest types ASCII only; other characters go as key events that carry their text.
    for (char32_t ch : text.toUcs4()) {
        // Printable ASCII, 0x20 up to 0x7E, goes through QTest. For "₹5", U+20B9 is sent as a
        // press and release with key 0 that carry its text, and '5' by keyClick.
        if (ch >= 0x20 && ch < 0x7F) {
            QTest::keyClick(w, static_cast<char>(ch));
            continue;
        }
        const QString chText = QString::fromUcs4(&ch, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, chText);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, chText);
        QCoreApplication::sendEvent(w, &release);
    }
}

void Control::press(int key, Qt::KeyboardModifiers modifiers)
{
    failIfMissing("press a key on");
    if (!exists())
        return;
    QTest::keyClick(isItem() ? _view->viewport() : _widget.data(), static_cast<Qt::Key>(key), modifiers);
}

Control control(QWidget& root, const QString& key)
{
    auto found = search(root, key, false);
    // A missing Control still keeps the key, so its failure messages name it.
    if (found.empty())
        return Control(nullptr, key);
    return found.front();
}

std::vector<Control> controls(QWidget& root, const QString& key) { return search(root, key, false); }

QStringList keysWithPrefix(QWidget& root, const QString& prefix)
{
    QStringList keys;
    for (const Control& c : search(root, prefix, true))
        keys << c.key();
    return keys;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // The limit is passed as whole milliseconds, as an int.
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

Control waitForControl(QWidget& root, const QString& key, std::chrono::milliseconds limit)
{
    // The wait's result is not used: the fresh search gives the control, or an empty one after the
    // limit.
    waitUntil([&] { return control(root, key).exists(); }, limit);
    return control(root, key);
}

void showWindow(QWidget& widget, QSize size)
{
    // The application-wide key rule the program makes at its root: Enter presses buttons.
    static EnterClicks* const enterClicks = new EnterClicks(qApp);
    (void)enterClicks;
    widget.resize(size);
    widget.show();
    // EXPECT rather than ASSERT: a window that is slow to show fails the test without stopping it
    // here.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.activateWindow();
    QApplication::setActiveWindow(&widget);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
    QCoreApplication::processEvents();
}

void resizeWindow(QWidget& widget, QSize size)
{
    widget.resize(size);
    // The wait ends after two seconds even if the window manager never applies the size.
    waitUntil([&] { return widget.size() == size; }, std::chrono::seconds(2));
    QCoreApplication::processEvents();
}

QWidget* focusedWidget() { return QApplication::focusWidget(); }

void pressKey(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    // With nothing focused the key goes to the active window, so a first Tab can still move the
    // focus in.
    if (!target)
        target = QApplication::activeWindow();
    if (!target) {
        ADD_FAILURE() << "no widget has the focus to take the key";
        return;
    }
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

} // namespace kelbrook::test
