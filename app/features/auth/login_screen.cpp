#include "features/auth/login_screen.h"

#include "core/api/api_exception.h"
#include "core/panels/control_key.h"
#include "core/session/gate_controller.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

QLabel* fieldLabel(const QString& text, QLineEdit* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    label->setBuddy(field);
    return label;
}

} // namespace

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container)
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);

    // The form: centred, at most 420 wide.
    auto* form = new QWidget(page);
    form->setMaximumWidth(420);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* heading = new QLabel(tr("Kelbrook Rental"), form);
    heading->setProperty(AppTheme::kKind, QStringLiteral("headline"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(28);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    auto* line = new QLabel(tr("Rent equipment from the shop counter."), form);
    line->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    line->setWordWrap(true);

    _identifier = new QLineEdit(form);
    setControlKey(_identifier, QStringLiteral("login_identifier"), tr("Email or mobile"));
    _identifier->setPlaceholderText(tr("Email or mobile"));
    _identifier->setProperty("autofillHint", QStringLiteral("username"));
    _identifier->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);

    _password = new QLineEdit(form);
    setControlKey(_password, QStringLiteral("login_password"), tr("Password"));
    _password->setPlaceholderText(tr("Password"));
    _password->setEchoMode(QLineEdit::Password);
    _password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    _password->setProperty("autofillHint", QStringLiteral("password"));
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase
                                   | Qt::ImhNoPredictiveText);

    _errorLine = new QLabel(form);
    _errorLine->setObjectName(QStringLiteral("login_error"));
    _errorLine->setProperty(AppTheme::kKind, QStringLiteral("error"));
    _errorLine->setWordWrap(true);
    _errorLine->setAccessibleDescription(tr("Sign-in error"));
    // Its line is kept while it is hidden, so that the form does not move when an error appears.
    QSizePolicy keepRoom = _errorLine->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    _errorLine->setSizePolicy(keepRoom);
    _errorLine->setMinimumHeight(_errorLine->fontMetrics().height());
    _errorLine->hide();

    _button = new QPushButton(tr("Sign in"), form);
    setControlKey(_button, QStringLiteral("login_submit"), tr("Sign in"));
    _button->setAutoDefault(true);

    layout->addWidget(heading);
    layout->addWidget(line);
    layout->addSpacing(16);
    layout->addWidget(fieldLabel(tr("Email or mobile"), _identifier, form));
    layout->addWidget(_identifier);
    layout->addSpacing(4);
    layout->addWidget(fieldLabel(tr("Password"), _password, form));
    layout->addWidget(_password);
    layout->addWidget(_errorLine);
    layout->addSpacing(12);
    layout->addWidget(_button);

    // Centred without an alignment flag, so that the form takes its full width (up to 420) and the
    // height its wrapped lines need at that width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(form, 100);
    row->addStretch(1);
    pageLayout->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);

    setTabOrder(_identifier, _password);
    setTabOrder(_password, _button);
    setFocusProxy(_identifier);

    connect(_identifier, &QLineEdit::returnPressed, this, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        if (!_busy)
            _submit();
    });
    connect(_button, &QPushButton::clicked, this, [this] {
        if (!_busy)
            _submit();
    });
    _render();
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_focused) {
        _focused = true;
        _identifier->setFocus(Qt::OtherFocusReason);
    }
}

void LoginScreen::_render()
{
    _identifier->setEnabled(!_busy);
    _password->setEnabled(!_busy);
    _button->setEnabled(!_busy);
    _button->setText(_busy ? tr("Signing in") : tr("Sign in"));
    _button->setAccessibleName(_button->text());
    if (_error) {
        _errorLine->setText(*_error);
        _errorLine->setAccessibleName(*_error);
        _errorLine->show();
    } else {
        _errorLine->clear();
        _errorLine->setAccessibleName({});
        _errorLine->hide();
    }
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
    if (password.empty()) {
        _error = tr("Enter the password.");
        _render();
        _password->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    _busy = true;
    _error.reset();
    _render();

    QPointer<LoginScreen> self(this);
    GateController& gate = _container.notifier(gateProvider);
    std::optional<QString> failure;
    try {
        auto signingIn = gate.signIn(identifier, password);
        co_await signingIn;
    } catch (const ApiException& e) {
        failure = QString::fromStdString(e.message());
    } catch (...) {
        failure = QString::fromUtf8(ApiException::unreachableText);
    }
    if (!self)
        co_return; // the screen was closed meanwhile
    if (failure)
        _error = std::move(failure);
    _busy = false;
    _render();
    // After a failure the user corrects the fields; give the focus back to where typing goes on.
    if (_error && isVisible() && !_password->hasFocus() && !_identifier->hasFocus())
        _password->setFocus(Qt::OtherFocusReason);
}

} // namespace kelbrook
