#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelbrook {

class FormPage;
class ProviderContainer;

// A pushed page that registers a walk-in customer with the service: "customer_name", "customer_mobile"
// (shown after a fixed "+91 "), the error line ("customer_error"), "customer_save". A saved customer
// shows "Customer saved." ("customer_saved") and the name the service stored ("customer_saved_name"),
// refreshes "/customers" and locks the form for good; another customer is added by opening the page
// again.
//
// Keyboard: the name field has the focus when the page opens; Enter there moves to the mobile, Enter
// in the mobile saves.
class NewCustomerScreen : public QWidget {
    Q_OBJECT

public:
    explicit NewCustomerScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool busy() const { return _busy; }

    // The page's title: "New customer".
    static QString title();

private:
    // Checks the fields (name first), then sends the customer.
    QCoro::Task<void> _save();
    void _render();

    ProviderContainer& _container;
    QLineEdit* _name;
    QLineEdit* _mobile;
    FormPage* _form;
    QLabel* _savedLine;
    QLabel* _savedName;
    QPushButton* _button;
    std::optional<QString> _error;
    std::optional<QString> _saved; // the name the service stored; set once the customer is saved
    bool _busy = false;
};

} // namespace kelbrook
