#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace kelbrook {

class FormPage;
class ProviderContainer;

// The sign-in screen, shown while nobody is signed in. The user types an email address or a mobile
// number and a password; submitting asks GateController to sign in, and the root shows whatever the
// gate moves to. Control keys: "login_identifier", "login_password", "login_error" (present only
// while there is an error), "login_submit".
//
// Keyboard: the identifier field has the focus when the screen appears; Enter there moves to the
// password; Enter in the password submits; Tab goes identifier, password, button.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool busy() const { return _busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Checks the fields, then signs in; run by the button and by Enter in the password field.
    QCoro::Task<void> _submit();
    void _render();

    ProviderContainer& _container;
    FormPage* _form;
    QLineEdit* _identifier;
    QLineEdit* _password;
    std::optional<QString> _error;
    bool _busy = false;
    bool _focused = false;
};

} // namespace kelbrook
