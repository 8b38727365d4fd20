/*
 * Keeps a QStackedWidget with the home screen and one frame per pushed page, and a vector of
 * routes listing those frames from bottom to top. push wraps the page in a frame with a title bar
 * and back button, records where the focus was, shows the frame and focuses the page's first Tab
 * control. pop and popToHome remove frames from the top through dropRoute and show what is left,
 * and pop returns the focus. Each push, pop, popToHome with pages above home and setHome emits
 * changed.
 */
#include "core/panels/page_navigator.h"

#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// The first control of page that takes Tab, else fallback.
void focusFirstControl(QWidget* page, QWidget* fallback)
{
    // Walks the focus chain from the page; the loop ends at the page itself, at the end of the
    // chain, or where the chain leaves the page's descendants.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            break;
        // Visibility is tested relative to the page, so a hidden child is skipped.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // No page control takes Tab: the back button gets the focus.
    fallback->setFocus(Qt::OtherFocusReason);
}

} // namespace

PageNavigator::PageNavigator(QWidget* parent) : QWidget(parent), _stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
}

PageNavigator* PageNavigator::of(const QWidget* widget)
{
    // The search starts at the parent, so a navigator passed itself finds an outer one, not
    // itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<PageNavigator*>(w))
            return nav;
    }
    return nullptr;
}

void PageNavigator::setHome(QWidget* home)
{
    // Pushed frames are dropped top first before the home changes.
    while (!_routes.empty()) {
        dropRoute(_routes.back());
        _routes.pop_back();
    }
    if (_home) {
        _stack->removeWidget(_home);
        _home->hide();
        // Destroyed later, so setHome may be called from a slot of the old home screen.
        _home->deleteLater();
    }
    _home = home;
    if (home) {
        _stack->insertWidget(0, home);
        _stack->setCurrentWidget(home);
    }
    emit changed();
}

void PageNavigator::push(QWidget* page, const QString& title)
{
    if (!page)
        return;
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setProperty(AppTheme::kKind, QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 16, 4);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("page_back"));
    back->setIcon(materialIcon("arrow_back"));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(tr("Back"));
    back->setAccessibleName(tr("Back"));
    back->setFocusPolicy(Qt::StrongFocus);
    auto* label = new TextLabel(title);
    label->setObjectName(QStringLiteral("page_title"));
    label->setProperty(AppTheme::kKind, QStringLiteral("title"));
    row->addWidget(back);
    row->addWidget(label, 1);
    column->addWidget(bar);
    column->addWidget(page, 1);

    // The lambda holds its own frame; a back press on any frame that is no longer on top does
    // nothing.
    connect(back, &QToolButton::clicked, this, [this, frame] {
        // Only the top page's back control closes anything.
        if (!_routes.empty() && _routes.back().frame == frame)
            pop();
    });
    // The focus is read before the new page takes it, so pop can return it there.
    _routes.push_back({frame, page, QApplication::focusWidget()});
    _stack->addWidget(frame);
    _stack->setCurrentWidget(frame);
    // Runs after the frame is made current, so the page's controls are visible to the search.
    focusFirstControl(page, back);
    emit changed();
}

bool PageNavigator::pop()
{
    if (_routes.empty())
        return false;
    // The route is copied before pop_back, since dropRoute takes a reference and the focus is
    // needed afterwards.
    Route route = _routes.back();
    _routes.pop_back();
    dropRoute(route);
    if (QWidget* top = _routes.empty() ? _home.data() : _routes.back().frame.data())
        _stack->setCurrentWidget(top);
    // A focusBefore destroyed meanwhile reads as null, and a hidden one is skipped, so the focus
    // then stays where the stack puts it.
    if (route.focusBefore && route.focusBefore->isVisible())
        route.focusBefore->setFocus(Qt::OtherFocusReason);
    emit changed();
    return true;
}

void PageNavigator::popToHome()
{
    // Nothing pushed: no signal.
    if (_routes.empty())
        return;
    while (!_routes.empty()) {
        dropRoute(_routes.back());
        _routes.pop_back();
    }
    // Unlike pop, no focus is given back.
    if (_home)
        _stack->setCurrentWidget(_home);
    emit changed();
}

void PageNavigator::keyPressEvent(QKeyEvent* event)
{
    // Reaches here only when nothing on the page took the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !_routes.empty()) {
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* PageNavigator::currentPage() const
{
    // The page itself, not its frame with the title bar.
    if (!_routes.empty())
        return _routes.back().page;
    return _home;
}

void PageNavigator::dropRoute(Route& route)
{
    // A frame already destroyed leaves nothing to remove.
    if (!route.frame)
        return;
    _stack->removeWidget(route.frame);
    route.frame->hide();
    route.frame->deleteLater();
}

} // namespace kelbrook
