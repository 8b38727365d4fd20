/*
 * Builds a page that asks for a customer's full name and mobile and posts them as a new customer
 * to "/customers". _save checks the input first: an empty trimmed name, a mobile that
 * indianMobileIssue rejects, or no session puts a message in the error line and sends nothing.
 * While the request runs the form is busy. On success the customers list provider is invalidated,
 * "Customer saved." is shown with the name the server stored, and the controls are disabled for
 * good. Every change to _busy, _error or _saved is followed by _render, which is the only place
 * the page reads them.
 */
#include "features/customers/new_customer_screen.h"

#include "core/api/api_exception.h"
#include "core/identity/indian_mobile.h"
#include "core/panels/control_key.h"
#include "core/panels/form_page.h"
#include "core/panels/service_call.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

constexpr const char* customersPath = "/customers";

// Shows a fixed text before what is typed, inside the field's border; the text is not part of the
// field's content.
void addPrefix(QLineEdit* field, const QString& prefix)
{
    // The label is a child of the field and is laid out inside it, so it sits within the field's
    // border and its text never enters the field's content.
    auto* label = new TextLabel(prefix, field);
    label->setObjectName(QStringLiteral("customer_mobile_prefix"));
    label->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    // Clicks on the prefix pass through to the field beneath, so the caret can still be placed
    // there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(13, 0, 0, 0);
    row->addWidget(label);
    row->addStretch(1);
    // Typed text is pushed right by the prefix's width, so it starts after the "+91 " instead of
    // under it.
    field->setTextMargins(label->fontMetrics().horizontalAdvance(prefix), 0, 0, 0);
}

} // namespace

NewCustomerScreen::NewCustomerScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container)
{
    setAccessibleName(title());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _form = new FormPage({480, {24, 16, 24, 24}, 8, false}, this);
    outer->addWidget(_form);
    QWidget* form = _form->column();
    QVBoxLayout* layout = _form->columnLayout();

    _name = new QLineEdit(form);
    setControlKey(_name, QStringLiteral("customer_name"), tr("Full name"));
    _name->setPlaceholderText(tr("Full name"));
    _name->setProperty("autofillHint", QStringLiteral("name"));
    _form->addField(tr("Full name"), _name);

    _mobile = new QLineEdit(form);
    setControlKey(_mobile, QStringLiteral("customer_mobile"), tr("Mobile"));
    _mobile->setProperty("autofillHint", QStringLiteral("telephoneNumber"));
    _mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText);
    addPrefix(_mobile, QStringLiteral("+91 "));
    _form->addField(tr("Mobile"), _mobile);

    layout->addWidget(_form->makeErrorLine(QStringLiteral("customer_error")));
    _savedLine = new TextLabel(tr("Customer saved."), form);
    setControlKey(_savedLine, QStringLiteral("customer_saved"), _savedLine->text());
    _savedLine->hide();
    _savedName = new TextLabel(form);
    _savedName->setObjectName(QStringLiteral("customer_saved_name"));
    _savedName->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    _savedName->setWordWrap(true);
    _savedName->hide();
    layout->addWidget(_savedLine);
    layout->addWidget(_savedName);
    layout->addSpacing(12);
    _button = _form->makePrimaryButton(QStringLiteral("customer_save"), tr("Save customer"), tr("Saving"));
    layout->addWidget(_button, 0, Qt::AlignLeft);

    setTabOrder(_name, _mobile);
    setTabOrder(_mobile, _button);
    setFocusProxy(_name); // the page takes the focus when it is pushed: the name field gets it

    // Enter in the name field only moves on to the mobile field; only Enter in the mobile field or
    // the button saves.
    connect(_name, &QLineEdit::returnPressed, this, [this] { _mobile->setFocus(Qt::TabFocusReason); });
    // Both triggers share this guard: nothing is sent while a request runs or once a customer has
    // been saved, so a repeated Enter or click cannot post twice.
    const auto save = [this] {
        if (!_busy && !_saved)
            _save();
    };
    connect(_mobile, &QLineEdit::returnPressed, this, save);
    connect(_button, &QPushButton::clicked, this, save);
    _render();
}

QString NewCustomerScreen::title() { return tr("New customer"); }

void NewCustomerScreen::_render()
{
    _form->setBusy(_busy);
    // Nothing re-enables these controls, so once _saved is set the page stays locked until it is
    // closed.
    if (_saved) {
        // Saved: the form stays as it was sent, and cannot be sent again.
        _name->setEnabled(false);
        _mobile->setEnabled(false);
        _button->setEnabled(false);
    }
    _form->setError(_error);
    _savedLine->setVisible(_saved.has_value());
    // value_or clears the label while nothing is saved.
    _savedName->setText(_saved.value_or(QString()));
    _savedName->setAccessibleName(_saved.value_or(QString()));
    _savedName->setVisible(_saved.has_value());
}

QCoro::Task<void> NewCustomerScreen::_save()
{
    const std::string name = trimText(_name->text().toStdString());
    const std::string typedMobile = _mobile->text().toStdString();
    // The mobile check runs here but is reported only after the name check. With both fields empty
    // the message is "Enter the customer name."
    const std::optional<std::string> mobileIssue = indianMobileIssue(typedMobile);
    if (name.empty()) {
        _error = tr("Enter the customer name.");
        _render();
        co_return;
    }
    if (mobileIssue) {
        _error = QString::fromStdString(*mobileIssue);
        _render();
        co_return;
    }
    const std::optional<ShopSession> session = _container.read(sessionProvider);
    if (!session) {
        _error = QString::fromStdString(ApiException::signInFirst().message());
        _render();
        co_return;
    }
    _busy = true;
    _error.reset();
    _render();

    // The page can be closed during the co_await. The QPointer turns null then, which lets the
    // code stop before touching members.
    QPointer<NewCustomerScreen> self(this);
    ProviderContainer& container = _container;
    const std::shared_ptr<ShopApi> api = container.read(shopApiProvider);
    Json body = Json::object();
    body["full_name"] = name;
    body["mobile"] = indianMobile(typedMobile);
    auto saving = runServiceCall(api->post(*session, customersPath, std::move(body)));
    CallOutcome<JsonObjectText> outcome = co_await saving;
    if (!self)
        co_return; // the page was closed meanwhile: nothing more is done with the outcome
    if (outcome.failure) {
        // On failure _saved stays unset, so the form stays editable and can be sent again.
        _error = std::move(outcome.failure);
    } else {
        const Json created = outcome.value->value();
        container.invalidate(listProvider(customersPath));
        // find is used only on an object, because the response body is not guaranteed to be one.
        const auto storedName = created.is_object() ? created.find("full_name") : created.end();
        const bool hasName = created.is_object() && storedName != created.end() && !storedName->is_null();
        std::string shown = name;
        // A full_name that is not a string is shown as its JSON text. When it is missing or null,
        // the trimmed typed name is shown instead.
        if (hasName)
            shown = storedName->is_string() ? storedName->get<std::string>() : storedName->dump();
        _saved = QString::fromStdString(shown);
    }
    // _busy is cleared on both outcomes, which re-enables the form after a failure.
    _busy = false;
    _render();
}

} // namespace kelbrook
