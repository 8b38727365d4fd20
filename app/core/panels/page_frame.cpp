#include "core/panels/page_frame.h"

#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

PageFrame::PageFrame(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent), _title(new TextLabel(this)), _layout(new QVBoxLayout(this))
{
    _title->setProperty(AppTheme::kKind, QStringLiteral("headline"));
    _title->setWordWrap(true);
    _layout->setContentsMargins(24, 16, 24, 0);
    _layout->setSpacing(12);
    _layout->addWidget(_title);
    // Takes the height a non-growing child leaves over, so that such a child stays at the top.
    _layout->addStretch(0);
    setTitle(title);
    setChild(child);
}

void PageFrame::setTitle(const QString& title)
{
    _title->setText(title);
    _title->setAccessibleName(title);
}

QString PageFrame::title() const { return _title->text(); }

void PageFrame::setChild(QWidget* child)
{
    if (_child == child)
        return;
    if (_child)
        delete _child.data();
    _child = child;
    if (child)
        _layout->insertWidget(1, child, 1);
}

ScrollingColumn makeScrollingColumn()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // it follows the focus among its controls; it is no Tab stop itself
    auto* column = new QWidget;
    scroll->setWidget(column);
    return {scroll, column, new QVBoxLayout(column)};
}

} // namespace kelbrook
