#pragma once

#include <QWidget>

#include <memory>

struct KelbrookEngineObject;

namespace kelbrook::engine {

// The engine's view: a widget that shows the app's root widget, filling it, and tells the engine
// when a frame has been drawn.
class EngineView : public QWidget {
public:
    explicit EngineView(KelbrookEngineObject* engine);
    ~EngineView() override;

    // Replaces the shown root (the old one is destroyed).
    void setRoot(std::unique_ptr<QWidget> root);
    QWidget* root() const { return _root; }
    // Whether the window that shows the view may close now: the app's close handler decides, unless
    // the app itself asked for the close (defined with the engine).
    bool closeAllowed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A top-level view (the Linux launcher's) asks the engine's close handler first.
    void closeEvent(QCloseEvent* event) override;
    // Watches every widget's paint events: a frame has been drawn when any widget of the view
    // painted (an opaque root hides the view itself from painting).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void queueFrameDrawn();
    // After a modal dialog has closed (Qt's, or the system's own file and print dialogs), the
    // keyboard focus goes back to the view; on Windows the view is a child of the host's window and
    // Windows gave the focus back while Qt still counted the dialog as open (defined with the engine).
    void queueFocusBack();
    void focusBack();
    // Runs the engine's next-frame callback once, if one is set (defined with the engine).
    void frameDrawn();

    KelbrookEngineObject* _engine;
    QWidget* _root = nullptr;
    bool _frameQueued = false;
    bool _focusQueued = false;
};

} // namespace kelbrook::engine
