/*
 * Stacks a centred, selectable message above a Retry button in a vertical layout and forwards the
 * button's clicks as retryRequested. setMessage changes the text and the accessible name together,
 * and message reads the text back.
 */
#include "core/panels/error_state.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelbrook {

ErrorState::ErrorState(const QString& message, QWidget* parent)
    : QWidget(parent), _message(new TextLabel(this)), _retry(new QPushButton(tr("Retry"), this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setControlKey(_message, QStringLiteral("error_message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    // Mouse selection lets the message be copied, but it is neither editable nor reachable by Tab.
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setControlKey(_retry, QStringLiteral("retry"), tr("Retry"));
    // Without auto-default, the button does not become a dialog's default button when focused.
    _retry->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(_message);
    layout->addWidget(_retry, 0, Qt::AlignHCenter);

    connect(_retry, &QPushButton::clicked, this, &ErrorState::retryRequested);
    setMessage(message);
}

void ErrorState::setMessage(const QString& message)
{
    _message->setText(message);
    _message->setAccessibleName(message);
}

QString ErrorState::message() const { return _message->text(); }

} // namespace kelbrook
