#pragma once

#include "core/json/json_value.h"
#include "core/state/provider_container.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace kelbrook {

// For a rental not yet back whose customer has an Indian mobile number: "WhatsApp reminder"
// ("whatsapp_reminder") opens the chat address of whatsappLink (a browser or WhatsApp Desktop,
// whichever the system gives the address to; the program itself sends nothing), and "Copy message"
// ("whatsapp_copy") puts the message on the clipboard. The line below ("whatsapp_status") says what
// happened. Shown under a rental's details and on the rent-in form of a rental due or overdue.
class ReminderRow : public QWidget {
    Q_OBJECT

public:
    // stacked: the two buttons one above the other (a narrow form), else side by side, wrapping.
    ReminderRow(QString link, QString message, bool stacked = false, QWidget* parent = nullptr);

    const QString& link() const { return _link; }
    const QString& message() const { return _message; }

private:
    void open();
    void copy();
    void say(const QString& line);

    QString _link;
    QString _message;
    QLabel* _status;
};

// The reminder row of a rental (with the shop's name from the session, when there is a container),
// or null when no reminder makes sense: the rental is back, or its customer has no Indian mobile.
ReminderRow* makeReminderRow(const Json& rental, ProviderContainer* container, QWidget* parent, bool stacked = false);

} // namespace kelbrook
