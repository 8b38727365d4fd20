#include "features/customers/new_customer_screen.h"

#include "core/api/api_exception.h"
#include "core/identity/indian_mobile.h"
#include "core/panels/click_on_enter.h"
#include "core/panels/control_key.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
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

constexpr const char* customersPath = "/customers";

QLabel* fieldLabel(const QString& text, QLineEdit* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    label->setBuddy(field);
    return label;
}

// Shows a fixed text before what is typed, inside the field's border; the text is not part of the
// field's content.
void addPrefix(QLineEdit* field, const QString& prefix)
{
    auto* label = new QLabel(prefix, field);
    label->setObjectName(QStringLiteral("customer_mobile_prefix"));
    label->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(13, 0, 0, 0);
    row->addWidget(label);
    row->addStretch(1);
    field->setTextMargins(label->fontMetrics().horizontalAdvance(prefix), 0, 0, 0);
}

} // namespace

NewCustomerScreen::NewCustomerScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container)
{
    setAccessibleName(title());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the focused control scrolls into view
    outer->addWidget(scroll);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 16, 24, 24);

    auto* form = new QWidget(page);
    form->setMaximumWidth(480);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    _name = new QLineEdit(form);
    setControlKey(_name, QStringLiteral("customer_name"), tr("Full name"));
    _name->setPlaceholderText(tr("Full name"));
    _name->setProperty("autofillHint", QStringLiteral("name"));

    _mobile = new QLineEdit(form);
    setControlKey(_mobile, QStringLiteral("customer_mobile"), tr("Mobile"));
    _mobile->setProperty("autofillHint", QStringLiteral("telephoneNumber"));
    _mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText);
    addPrefix(_mobile, QStringLiteral("+91 "));

    _errorLine = new QLabel(form);
    _errorLine->setObjectName(QStringLiteral("customer_error"));
    _errorLine->setProperty(AppTheme::kKind, QStringLiteral("error"));
    _errorLine->setWordWrap(true);
    _errorLine->setTextFormat(Qt::PlainText);
    _errorLine->hide();
    _savedLine = new QLabel(tr("Customer saved."), form);
    setControlKey(_savedLine, QStringLiteral("customer_saved"), _savedLine->text());
    _savedLine->hide();
    _savedName = new QLabel(form);
    _savedName->setObjectName(QStringLiteral("customer_saved_name"));
    _savedName->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    _savedName->setTextFormat(Qt::PlainText);
    _savedName->setWordWrap(true);
    _savedName->hide();

    _button = new QPushButton(tr("Save customer"), form);
    setControlKey(_button, QStringLiteral("customer_save"), _button->text());
    clickOnEnter(_button);

    layout->addWidget(fieldLabel(tr("Full name"), _name, form));
    layout->addWidget(_name);
    layout->addSpacing(4);
    layout->addWidget(fieldLabel(tr("Mobile"), _mobile, form));
    layout->addWidget(_mobile);
    layout->addWidget(_errorLine);
    layout->addWidget(_savedLine);
    layout->addWidget(_savedName);
    layout->addSpacing(12);
    layout->addWidget(_button, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(form, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);

    setTabOrder(_name, _mobile);
    setTabOrder(_mobile, _button);
    setFocusProxy(_name); // the page takes the focus when it is pushed: the name field gets it

    connect(_name, &QLineEdit::returnPressed, this, [this] { _mobile->setFocus(Qt::TabFocusReason); });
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
    const bool editable = !_busy && !_saved;
    _name->setEnabled(editable);
    _mobile->setEnabled(editable);
    _button->setEnabled(editable);
    _button->setText(_busy ? tr("Saving") : tr("Save customer"));
    _button->setAccessibleName(_button->text());
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setAccessibleName(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    _savedLine->setVisible(_saved.has_value());
    _savedName->setText(_saved.value_or(QString()));
    _savedName->setAccessibleName(_saved.value_or(QString()));
    _savedName->setVisible(_saved.has_value());
}

QCoro::Task<void> NewCustomerScreen::_save()
{
    const std::string name = trimText(_name->text().toStdString());
    const std::string typedMobile = _mobile->text().toStdString();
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

    QPointer<NewCustomerScreen> self(this);
    ProviderContainer& container = _container;
    const std::shared_ptr<ShopApi> api = container.read(shopApiProvider);
    Json body = Json::object();
    body["full_name"] = name;
    body["mobile"] = indianMobile(typedMobile);
    std::optional<QString> failure;
    Json created;
    try {
        auto saving = api->post(*session, customersPath, std::move(body));
        created = co_await saving;
    } catch (const ApiException& e) {
        failure = QString::fromStdString(e.message());
    } catch (...) {
        failure = QString::fromUtf8(ApiException::unreachableText);
    }
    if (!self)
        co_return; // the page was closed meanwhile: nothing more is done with the outcome
    if (failure) {
        _error = std::move(failure);
    } else {
        container.invalidate(listProvider(customersPath));
        const auto storedName = created.is_object() ? created.find("full_name") : created.end();
        const bool hasName = created.is_object() && storedName != created.end() && !storedName->is_null();
        std::string shown = name;
        if (hasName)
            shown = storedName->is_string() ? storedName->get<std::string>() : storedName->dump();
        _saved = QString::fromStdString(shown);
    }
    _busy = false;
    _render();
}

} // namespace kelbrook
