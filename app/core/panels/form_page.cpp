/*
 * Builds a form page: a frameless scroll area holds a page widget whose layout places the column,
 * centred vertically by two stretches when asked and capped in width between two side stretches.
 * Callers add captioned fields and other inputs, which are recorded in _inputs, and make the error
 * line and the primary button, whose pointers and texts the page keeps. setBusy and setError then
 * act only on those recorded widgets, and each does nothing to a button or error line that was
 * never made.
 */
#include "core/panels/form_page.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

QLabel* fieldCaption(const QString& text, QWidget* field, QWidget* parent)
{
    // The buddy link lets the caption's mnemonic move the focus to the field.
    auto* caption = new TextLabel(text, parent);
    caption->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    caption->setBuddy(field);
    return caption;
}

FormPage::FormPage(const FormPageLayout& layout, QWidget* parent)
    : QWidget(parent), _scroll(new QScrollArea(this)), _column(new QWidget), _layout(new QVBoxLayout(_column))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the focused control scrolls into view
    outer->addWidget(_scroll);

    auto* page = new QWidget;
    _scroll->setWidget(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(layout.margins);

    // The column was created without a parent in the initialiser list, since the page did not
    // exist yet; here it joins the page.
    _column->setParent(page);
    // Maximum vertically, so the column never grows past its content's height and the leftover
    // height goes to the stretches.
    _column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(layout.spacing);

    // With centred the stretch here and the one at the end share the leftover height equally;
    // without it only the trailing stretch takes it, so the column stays at the top.
    if (layout.centred)
        pageLayout->addStretch(1);
    if (layout.maxWidth > 0) {
        // Centred without an alignment flag, so that the column takes its full width (up to the
        // widest) and the height its wrapped lines need at that width.
        _column->setMaximumWidth(layout.maxWidth);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // Factor 100 against 1 on each side gives the column nearly all the extra width up to
        // maxWidth; past that the rest splits evenly, e.g. 420 wide on a 1000-wide row leaves 290
        // on each side.
        row->addWidget(_column, 100);
        row->addStretch(1);
        pageLayout->addLayout(row);
    } else {
        pageLayout->addWidget(_column);
    }
    pageLayout->addStretch(1);
}

void FormPage::addField(const QString& caption, QWidget* field)
{
    // The 4 px come on top of the layout's spacing, so with spacing 8 the second caption sits 12
    // px below the first field.
    if (_hasField)
        _layout->addSpacing(4);
    _hasField = true;
    field->setParent(_column);
    _layout->addWidget(fieldCaption(caption, field, _column));
    _layout->addWidget(field);
    addInput(field);
}

void FormPage::addInput(QWidget* input) { _inputs.push_back(input); }

QLabel* FormPage::makeErrorLine(const QString& key, bool reserveRoom, QWidget* parent)
{
    // Each call replaces _error, so only the latest error line is driven by setError.
    _error = new TextLabel(parent ? parent : _column);
    _error->setObjectName(key);
    _error->setProperty(AppTheme::kKind, QStringLiteral("error"));
    _error->setWordWrap(true);
    // Retaining the size while hidden keeps the slot in the layout, and one line of minimum height
    // keeps that slot from collapsing while the text is empty.
    if (reserveRoom) {
        QSizePolicy keepRoom = _error->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        _error->setSizePolicy(keepRoom);
        _error->setMinimumHeight(_error->fontMetrics().height());
    }
    _error->hide();
    return _error;
}

QPushButton* FormPage::makePrimaryButton(const QString& key, const QString& text, const QString& busyText,
                                         QWidget* parent)
{
    _buttonText = text;
    _busyText = busyText;
    _button = new QPushButton(text, parent ? parent : _column);
    setControlKey(_button, key, text);
    return _button;
}

void FormPage::setBusy(bool busy)
{
    // Every recorded input and the button flip together; the button's accessible name follows its
    // swapped text.
    _busy = busy;
    for (QWidget* input : _inputs)
        input->setEnabled(!busy);
    if (!_button)
        return;
    _button->setEnabled(!busy);
    _button->setText(busy ? _busyText : _buttonText);
    _button->setAccessibleName(_button->text());
}

void FormPage::setError(const std::optional<QString>& error)
{
    if (!_error)
        return;
    // A nullopt clears and hides the line; any value, even an empty string, shows it.
    _error->setText(error.value_or(QString()));
    _error->setAccessibleName(error.value_or(QString()));
    _error->setVisible(error.has_value());
}

} // namespace kelbrook
