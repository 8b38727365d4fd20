#pragma once

#include <QCheckBox>

namespace kelbrook {

// A check box drawn in the theme's colours: Fusion's own box is barely visible on the dark surface.
// The whole row (box and label) takes the click.
class ThemedCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace kelbrook
