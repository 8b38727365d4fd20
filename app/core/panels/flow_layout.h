#pragma once

#include <QLayout>
#include <QList>

namespace kelbrook {

// A row of widgets that wraps onto further lines when the width does not suffice; items keep their
// size hints and stand spacing apart both across and down. Its height follows its width.
//
//     auto* buttons = new FlowLayout(8);
//     buttons->addWidget(new QPushButton(tr("Draft rental")));
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _spacing;
};

} // namespace kelbrook
