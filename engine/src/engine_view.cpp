#include "engine_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kelbrook::engine {

EngineView::EngineView(KelbrookEngineObject* engine) : _engine(engine)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAttribute(Qt::WA_OpaquePaintEvent);
    qApp->installEventFilter(this);
}

EngineView::~EngineView()
{
    // The app's widgets go first, while the engine they may ask about is still there.
    delete _root;
    _root = nullptr;
}

void EngineView::setRoot(std::unique_ptr<QWidget> root)
{
    delete _root;
    _root = root.release();
    if (_root) {
        layout()->addWidget(_root);
        _root->show();
    }
    update();
}

void EngineView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
}

void EngineView::closeEvent(QCloseEvent* event)
{
    if (closeAllowed())
        event->accept();
    else
        event->ignore();
}

bool EngineView::eventFilter(QObject* watched, QEvent* event)
{
    // A window no longer blocked: a modal dialog has just closed.
    if (event->type() == QEvent::WindowUnblocked && watched->isWindowType())
        queueFocusBack();
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget))
            queueFrameDrawn();
    }
    return false;
}

void EngineView::queueFrameDrawn()
{
    // Widgets paint one after another in the same pass; the callback runs once the whole frame is
    // out, from the event loop.
    if (_frameQueued)
        return;
    _frameQueued = true;
    QTimer::singleShot(0, this, [this] {
        _frameQueued = false;
        frameDrawn();
    });
}

void EngineView::queueFocusBack()
{
    if (_focusQueued)
        return;
    _focusQueued = true;
    QTimer::singleShot(0, this, [this] {
        _focusQueued = false;
        focusBack();
    });
}

} // namespace kelbrook::engine
