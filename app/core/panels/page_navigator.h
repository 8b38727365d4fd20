#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace kelbrook {

class ProviderContainer;

// The one navigation stack of the window: the home screen (the one the gate picks) at the bottom and
// full pages pushed above it (handoff, new customer, scan, draft forms, report detail). Only the top
// is shown. Each pushed page gets a title bar of its own with the toolkit's back control (control
// key "page_back") and its title (control key "page_title").
//
// Screens reach the navigator through their parents: every screen lives inside it, so
//
//     if (auto* nav = PageNavigator::of(this)) nav->push(new HandoffScreen(container, true), tr("Rent out"));
//     ...
//     PageNavigator::of(this)->pop();   // a pushed page closing itself, e.g. after a successful save
//
// works from any widget of a screen or a pushed page. Popping destroys the page later (deleteLater),
// so a page may pop itself from its own slot. Replacing the home screen (a change of the gate) drops
// every pushed page: there is no history across gate screens.
//
// Keyboard: a pushed page gets the focus on its first control that takes Tab; Esc that nothing on the
// page used closes it, as does Enter or Space on its back control; the focus then goes back to where
// it was before the push.
class PageNavigator : public QWidget {
    Q_OBJECT

public:
    explicit PageNavigator(QWidget* parent = nullptr);

    // The navigator that holds widget, found through its parents; null when there is none.
    static PageNavigator* of(const QWidget* widget);

    // Replaces the home screen (taking ownership; the old one and every pushed page are destroyed).
    void setHome(QWidget* home);
    QWidget* home() const { return _home; }

    // Pushes page (taking ownership) with its title above everything and shows it.
    void push(QWidget* page, const QString& title);
    // Closes the top pushed page; false (and nothing happens) when only the home screen is shown.
    bool pop();
    // Closes every pushed page.
    void popToHome();

    // The state container the window's screens read, for what is opened over a page without being a
    // screen of its own (the details sheet); null until set.
    void setContainer(ProviderContainer* container) { _container = container; }
    ProviderContainer* container() const { return _container; }

    // Number of pushed pages above the home screen.
    int depth() const { return static_cast<int>(_routes.size()); }
    // The top pushed page, or the home screen when nothing is pushed.
    QWidget* currentPage() const;

signals:
    // After a push, a pop or a new home screen.
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> frame; // title bar + page
        QPointer<QWidget> page;
        QPointer<QWidget> focusBefore; // where the focus was when the page was pushed
    };
    void dropRoute(Route& route);

    QStackedWidget* _stack;
    QPointer<QWidget> _home;
    std::vector<Route> _routes;
    ProviderContainer* _container = nullptr;
};

} // namespace kelbrook
