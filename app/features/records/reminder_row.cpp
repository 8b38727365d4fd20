/*
 * Builds the reminder row of a rental. makeReminderRow decides whether there is a row at all: it
 * writes the message from the session's shop name, the rental and today's date, asks whatsappLink
 * for the link, and then constructs the row. The row's two buttons call open and copy, and each
 * reports its outcome through say on the status label, which stays hidden until then.
 */
#include "features/records/reminder_row.h"

#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/text_label.h"
#include "core/records/rental_reminder.h"
#include "core/session/gate_controller.h"
#include "core/text/qt_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// Shared setup of both buttons: outlined look, reachable by Tab, and autoDefault off so that a
// focused button does not become a dialog's default.
QPushButton* actionButton(const QString& key, const QString& label, const char* icon, QWidget* parent)
{
    auto* button = new QPushButton(materialIcon(icon), label, parent);
    setControlKey(button, key, label);
    button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

ReminderRow::ReminderRow(QString link, QString message, bool stacked, QWidget* parent)
    : QWidget(parent), _link(std::move(link)), _message(std::move(message)), _status(new TextLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The buttons wrap onto a second line in a narrow window.
    auto* row = new QWidget(this);
    // FlowLayout is configured through its constructor, so only the vertical layout gets its
    // margins and spacing below.
    QLayout* flow = stacked ? static_cast<QLayout*>(new QVBoxLayout(row)) : new FlowLayout(8, row);
    if (stacked) {
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
    }
    QPushButton* remind = actionButton(QStringLiteral("whatsapp_reminder"), tr("WhatsApp reminder"), "chat", row);
    remind->setToolTip(tr("Opens WhatsApp with the reminder written out; you send it."));
    QPushButton* copy = actionButton(QStringLiteral("whatsapp_copy"), tr("Copy message"), "content_copy", row);
    flow->addWidget(remind);
    flow->addWidget(copy);
    flow->setAlignment(remind, Qt::AlignLeft);
    flow->setAlignment(copy, Qt::AlignLeft);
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
    // openUrl only reports whether the system accepted the address; success does not mean a
    // message was sent.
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
    // The accessible name is set to the same text so that screen readers announce the new line.
    _status->setAccessibleName(line);
    _status->show();
}

ReminderRow* makeReminderRow(const Json& rental, ProviderContainer* container, QWidget* parent, bool stacked)
{
    if (!rentalAwaitsReturn(rental))
        return nullptr;
    std::string shopName;
    // With no container or no session, the shop name stays empty and reminderMessage receives an
    // empty name.
    if (container) {
        if (const std::optional<ShopSession> session = container->read(sessionProvider))
            shopName = session->companyName;
    }
    // The local date in ISO form, for example 2026-12-18, which reminderMessage compares with the
    // rental's dates.
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const std::string message = reminderMessage(shopName, rental, today);
    const std::optional<std::string> link = whatsappLink(rental, message);
    // A rental that whatsappLink gives no link for gets no row, just like a returned one.
    if (!link)
        return nullptr;
    return new ReminderRow(toQString(*link), toQString(message), stacked, parent);
}

} // namespace kelbrook
