#include "detail/record_sheet_extras.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/text_label.h"
#include "core/records/record_history.h"
#include "core/records/rental_reminder.h"
#include "core/records/shop_list.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/records/rental_rows_view.h"

#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

constexpr const char* rentalsPath = "/rentals";

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QPushButton* actionButton(const QString& key, const QString& label, const char* icon, QWidget* parent)
{
    auto* button = new QPushButton(materialIcon(icon), label, parent);
    setControlKey(button, key, label);
    button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel* sectionHeading(const QString& title, QWidget* parent)
{
    auto* label = new TextLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QWidget* reminderFor(const Json& rental, ProviderContainer* container, QWidget* parent)
{
    if (!rentalAwaitsReturn(rental))
        return nullptr;
    std::string shopName;
    if (container) {
        if (const std::optional<ShopSession> session = container->read(sessionProvider))
            shopName = session->companyName;
    }
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const std::string message = reminderMessage(shopName, rental, today);
    const std::optional<std::string> link = whatsappLink(rental, message);
    if (!link)
        return nullptr;
    return new ReminderRow(text(*link), text(message), parent);
}

} // namespace

ReminderRow::ReminderRow(QString link, QString message, QWidget* parent)
    : QWidget(parent), _link(std::move(link)), _message(std::move(message)), _status(new TextLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The buttons wrap onto a second line in a narrow window.
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(8, row);
    QPushButton* remind = actionButton(QStringLiteral("whatsapp_reminder"), tr("WhatsApp reminder"), "chat", row);
    remind->setToolTip(tr("Opens WhatsApp with the reminder written out; you send it."));
    QPushButton* copy = actionButton(QStringLiteral("whatsapp_copy"), tr("Copy message"), "content_copy", row);
    flow->addWidget(remind);
    flow->addWidget(copy);
    column->addWidget(row);
    _status->setObjectName(QStringLiteral("whatsapp_status"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    _status->hide();
    column->addWidget(_status);
    connect(remind, &QPushButton::clicked, this, &ReminderRow::open);
    connect(copy, &QPushButton::clicked, this, &ReminderRow::copy);
}

void ReminderRow::open()
{
    if (QDesktopServices::openUrl(QUrl(_link, QUrl::StrictMode)))
        say(tr("WhatsApp is opening with the message. Send it from there."));
    else
        say(tr("WhatsApp could not be opened. Copy the message and send it yourself."));
}

void ReminderRow::copy()
{
    QGuiApplication::clipboard()->setText(_message);
    say(tr("Message copied."));
}

void ReminderRow::say(const QString& line)
{
    _status->setText(line);
    _status->setAccessibleName(line);
    _status->show();
}

RentalHistorySection::RentalHistorySection(ProviderContainer& container, Json subject, QWidget* parent)
    : QWidget(parent), _subject(std::move(subject)), _scope(container, [this] { render(); })
{
    setObjectName(QStringLiteral("record_history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionHeading(tr("Rentals"), this));
    _panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _scope.container().invalidate(listProvider(rentalsPath)); },
        [this](const ShopList&) { return _history.empty(); },
        [this](const ShopList&) {
            auto* view = new RentalRowsView(QStringLiteral("history_"));
            view->setObjectName(QStringLiteral("history"));
            view->setAccessibleName(tr("Rentals"));
            view->setRentals(_history);
            return static_cast<QWidget*>(view);
        },
        this);
    column->addWidget(_panel);
    _scope.renderNow();
}

void RentalHistorySection::render()
{
    AsyncValue<ShopList> rentals = _scope.watch(listProvider(rentalsPath));
    // The rentals are gone through once per list, not once for the panel's question and again for
    // its content.
    if (std::shared_ptr<const ShopList> list = rentals.sharedValue(); list && list != _historyOf) {
        _history = rentalHistory(_subject, list->records);
        _historyOf = std::move(list);
    }
    _panel->setValue(std::move(rentals));
}

QWidget* recordSheetExtras(const ShopRecord& record, ProviderContainer* container, QWidget* parent)
{
    const Json raw = record.raw().value();
    switch (recordKind(raw)) {
    case RecordKind::rental:
        return reminderFor(raw, container, parent);
    case RecordKind::customer:
    case RecordKind::machine:
        return container ? new RentalHistorySection(*container, raw, parent) : nullptr;
    case RecordKind::other:
        break;
    }
    return nullptr;
}

} // namespace kelbrook
