#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWheelEvent;

namespace kelbrook {

class ProviderContainer;

// What the shop and platform frames share: a title bar (back button, title, sign-out action), a
// sidebar at the left on a wide window, the page, and a bottom bar on a narrow one.
//
// Width rule: the frame is wide when it is at least wideWidth (960) logical pixels wide; then the
// sidebar is shown and the bottom bar is not, otherwise the reverse. It is checked on every resize.
// Sidebar: 232 wide, one row (icon and label) per destination ("rail_" + name). Bottom bar: 72 high,
// scrolling sideways when its items do not fit, each item 84 wide with 4 between, the label on one
// line (cut with an ellipsis) under a 20-pixel icon ("nav_" + name). The highlighted row or item is
// the checked one; the sign-out action ("sign_out") calls signOut of GateController.
//
// An ordinary mouse wheel (up and down) scrolls the bottom bar sideways.
//
// Keyboard: Up and Down move the focus along the sidebar's rows (Left and Right along the bottom
// bar's items), Home and End to the first and last; Enter or Space chooses. Both keep the selected
// row or item in view, and the sidebar shows a scroll bar when its rows do not fit. When the frame
// first shows, the focus lands on the selected row or item. A row or item may carry a small count
// ("badge_" + name; none at 0) and a count in the error colours beside it ("badge_alert_" + name).
class ShellFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int wideWidth = 960;
    static constexpr int sidebarWidth = 232;
    static constexpr int bottomBarHeight = 72;
    static constexpr int navItemWidth = 84;
    static constexpr int navItemSpacing = 4;

    struct Entry {
        QString name;  // the destination's name
        QString label; // the text shown
        QString icon;  // a Material icon name
        bool operator==(const Entry&) const = default;
    };

    bool isWide() const { return _wide; }
    // The page shown now (its key is "page_" + the destination's name).
    QWidget* page() const { return _page; }

protected:
    ShellFrame(ProviderContainer& container, const QString& titleKey, QWidget* parent);

    ProviderContainer& container() const { return _container; }

    void setTitle(const QString& title);
    void setBackVisible(bool visible);
    // Rebuilds the sidebar rows and bottom-bar items when the lists differ from the current ones.
    void setDestinations(const std::vector<Entry>& rail, const std::vector<Entry>& bar);
    // Highlights the named row of the sidebar and the named item of the bottom bar.
    void setHighlight(const QString& railName, const QString& barName);
    // The count shown on the row and the item of the destination name (none at 0), and what it
    // counts, for assistive tools ("2 drafts waiting").
    void setBadge(const QString& name, int count, const QString& spoken);
    // A second count beside it, in the error colours ("badge_alert_" + name; none at 0), for what
    // needs the user's attention ("1 draft refused").
    void setAlertBadge(const QString& name, int count, const QString& spoken);
    // Shows the page of the destination name; a new page (made by make) only when the name differs
    // from the page shown, so every change of destination starts a fresh page. label is the page's
    // accessible name.
    void showPage(const QString& name, const QString& label, const std::function<QWidget*()>& make);

    // A row or item was chosen.
    virtual void navigate(const QString& name) = 0;
    // The back button was pressed.
    virtual void back() {}
    // The window crossed the width rule.
    virtual void wideChanged() {}

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _applyWidth();
    void _check(QButtonGroup* group, const QString& name);
    void _showBadges();
    void _keepSelectedInView();
    void _scrollToSelected();
    // An up-and-down wheel over the bottom bar scrolls it sideways; false for a sideways turn.
    bool _scrollBarSideways(const QWheelEvent& wheel);
    // Moves the focus within the buttons of group by step (-1, +1) or to an end (INT_MIN, INT_MAX).
    void _moveFocus(QButtonGroup* group, QAbstractButton* from, int step);

    ProviderContainer& _container;
    QToolButton* _back;
    QLabel* _title;
    QToolButton* _signOutButton;
    QScrollArea* _sidebar;
    QWidget* _sidebarRows;
    QVBoxLayout* _sidebarLayout;
    QButtonGroup* _railGroup;
    QScrollArea* _bottomBar;
    QWidget* _barItems;
    QHBoxLayout* _barLayout;
    QButtonGroup* _barGroup;
    QVBoxLayout* _pageArea;
    QPointer<QWidget> _page;
    QString _pageName;
    std::vector<Entry> _rail;
    std::vector<Entry> _bar;
    struct Badge {
        int count = 0;
        QString spoken;
        int alerts = 0;
        QString alertSpoken;
    };
    std::map<QString, Badge> _badges;
    bool _wide = false;
    bool _focusPlaced = false;
};

} // namespace kelbrook
