#pragma once

#include <QWidget>

class QTimer;

namespace kelbrook {

// A circular busy indicator: an arc in the theme's primary colour turning while the widget is shown.
// It has a fixed size (the diameter plus the stroke) and no state worth keeping.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(QWidget* parent = nullptr, int diameter = 40);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* _timer;
    int _diameter;
    int _angle = 0; // degrees, advanced by the timer
};

} // namespace kelbrook
