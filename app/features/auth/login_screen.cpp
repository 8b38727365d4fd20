/*
 * Builds the sign-in form on a FormPage column: a heading, a subtitle, the identifier and password
 * fields, an error line and the primary button. _submit checks the fields, then sets the busy
 * state, awaits GateController::signIn through runServiceCall, and keeps any failure text as the
 * error. _render copies _busy and _error to the form, which shows them. While a sign-in is
 * running, the button and Enter in the password field are ignored, so only one sign-in runs at a
 * time.
 */
#include "features/auth/login_screen.h"

#include "core/panels/control_key.h"
#include "core/panels/form_page.h"
#include "core/panels/service_call.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelbrook {

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The form: centred, at most 420 wide.
    _form = new FormPage({420, {24, 24, 24, 24}, 8, true}, this);
    outer->addWidget(_form);
    QWidget* column = _form->column();
    QVBoxLayout* layout = _form->columnLayout();

    auto* heading = new TextLabel(tr("Kelbrook Rental"), column);
    heading->setProperty(AppTheme::kKind, QStringLiteral("headline"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(28);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    auto* line = new TextLabel(tr("Rent equipment from the shop counter."), column);
    line->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    line->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(line);
    layout->addSpacing(16);

    _identifier = new QLineEdit(column);
    setControlKey(_identifier, QStringLiteral("login_identifier"), tr("Email or mobile"));
    _identifier->setPlaceholderText(tr("Email or mobile"));
    _identifier->setProperty("autofillHint", QStringLiteral("username"));
    // Auto-capitalisation and word prediction are off so that input methods do not change an email
    // address or a number.
    _identifier->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    _form->addField(tr("Email or mobile"), _identifier);

    _password = new QLineEdit(column);
    setControlKey(_password, QStringLiteral("login_password"), tr("Password"));
    _password->setPlaceholderText(tr("Password"));
    _password->setEchoMode(QLineEdit::Password);
    _password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    _password->setProperty("autofillHint", QStringLiteral("password"));
    // Marked hidden and sensitive so that input methods neither show nor learn the password.
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase
                                   | Qt::ImhNoPredictiveText);
    _form->addField(tr("Password"), _password);

    QLabel* errorLine = _form->makeErrorLine(QStringLiteral("login_error"), true);
    errorLine->setAccessibleDescription(tr("Sign-in error"));
    layout->addWidget(errorLine);
    layout->addSpacing(12);
    QPushButton* button = _form->makePrimaryButton(QStringLiteral("login_submit"), tr("Sign in"), tr("Signing in"));
    button->setAutoDefault(true);
    layout->addWidget(button);

    setTabOrder(_identifier, _password);
    setTabOrder(_password, button);
    // Giving the screen the focus passes it on to the identifier field.
    setFocusProxy(_identifier);

    connect(_identifier, &QLineEdit::returnPressed, this, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        // The _busy check drops a second submission while a sign-in is still waiting for the
        // service.
        if (!_busy)
            _submit();
    });
    connect(button, &QPushButton::clicked, this, [this] {
        if (!_busy)
            _submit();
    });
    _render();
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // _focused limits this to the first show; later shows keep whatever field the user was in.
    if (!_focused) {
        _focused = true;
        _identifier->setFocus(Qt::OtherFocusReason);
    }
}

void LoginScreen::_render()
{
    _form->setBusy(_busy);
    _form->setError(_error);
}

QCoro::Task<void> LoginScreen::_submit()
{
    const std::string identifier = trimText(_identifier->text().toStdString());
    if (identifier.empty()) {
        _error = tr("Enter an email or a mobile number.");
        _render();
        _identifier->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    const std::string password = _password->text().toStdString(); // exactly as typed
    // The password is not trimmed, so one made only of spaces passes this check and is sent.
    if (password.empty()) {
        _error = tr("Enter the password.");
        _render();
        _password->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // The old error is cleared before the call so that a stale message does not stay up while
    // signing in.
    _busy = true;
    _error.reset();
    _render();

    // The QPointer turns null if the screen is destroyed while the call is awaited, which is
    // checked before any member is touched.
    QPointer<LoginScreen> self(this);
    GateController& gate = _container.notifier(gateProvider);
    // The call yields a failure message or nothing; nothing means the sign-in went through.
    auto signingIn = runServiceCall(gate.signIn(identifier, password));
    std::optional<QString> failure = co_await signingIn;
    if (!self)
        co_return; // the screen was closed meanwhile
    // On success _error stays empty, as it was cleared before the call.
    if (failure)
        _error = std::move(failure);
    _busy = false;
    _render();
    // After a failure the user corrects the fields; give the focus back to where typing goes on.
    if (_error && isVisible() && !_password->hasFocus() && !_identifier->hasFocus())
        _password->setFocus(Qt::OtherFocusReason);
}

} // namespace kelbrook
