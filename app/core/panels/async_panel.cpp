/*
 * Swaps the single view of an AsyncPanel among spinner, error, empty message and built content
 * inside a zero-margin vertical layout. Each show method skips work when its mode is already
 * shown, and all go through replaceShown(), which retires the previous widget and copies the new
 * one's vertical size policy onto the panel.
 */
#include "core/panels/async_panel.h"

#include "core/api/api_exception.h"
#include "core/panels/busy_spinner.h"
#include "core/panels/control_key.h"
#include "core/panels/empty_state.h"
#include "core/panels/error_state.h"
#include "core/panels/service_call.h"

#include <QVBoxLayout>

namespace kelbrook {

AsyncPanelBase::AsyncPanelBase(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QString AsyncPanelBase::errorMessage(const std::exception_ptr& error) { return serviceFailureText(error); }

void AsyncPanelBase::showSpinner()
{
    // Returns at once when a spinner is already shown, so repeated loading renders keep the same
    // widget.
    if (_mode == Mode::loading && _shown)
        return;
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* spinner = new BusySpinner(box);
    setControlKey(spinner, QStringLiteral("loading"), tr("Loading"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    replaceShown(box, Mode::loading, {});
}

void AsyncPanelBase::showError(const QString& message)
{
    // Only showError puts the panel in error mode, so the shown widget is then an ErrorState;
    // updating its text keeps its Retry connection.
    if (_mode == Mode::error && _shown) {
        static_cast<ErrorState*>(_shown.data())->setMessage(message);
        return;
    }
    auto* error = new ErrorState(message);
    connect(error, &ErrorState::retryRequested, this, &AsyncPanelBase::retryRequested);
    replaceShown(error, Mode::error, {});
}

void AsyncPanelBase::showEmpty()
{
    if (_mode == Mode::empty && _shown)
        return;
    replaceShown(new EmptyState(tr("Nothing here yet.")), Mode::empty, {});
}

void AsyncPanelBase::showContent(QWidget* content) { replaceShown(content, Mode::content, {}); }

void AsyncPanelBase::replaceShown(QWidget* widget, Mode mode, Qt::Alignment alignment)
{
    // Passing the widget already shown keeps it instead of deleting it.
    if (_shown && _shown != widget) {
        // Later, not now: this may run inside a slot of the view being replaced (its "Retry").
        QWidget* old = _shown.data();
        old->hide();
        _layout->removeWidget(old);
        old->deleteLater();
    }
    // A QPointer: if the view is deleted elsewhere it reads null, and the show methods then build
    // a new one.
    _shown = widget;
    _mode = mode;
    if (widget) {
        _layout->addWidget(widget, 0, alignment);
        widget->show(); // at once, not when the layout gets round to it
        // The panel grows only as far as what it shows does.
        setSizePolicy(QSizePolicy::Preferred, widget->sizePolicy().verticalPolicy());
    } else {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    updateGeometry();
}

} // namespace kelbrook
