#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelbrook {

// A failure: the message centred ("error_message") and under it a filled "Retry" button ("retry",
// always enabled) that signals retryRequested. Takes only the height of its content.
class ErrorState : public QWidget {
    Q_OBJECT

public:
    explicit ErrorState(const QString& message, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

signals:
    // "Retry" was pressed.
    void retryRequested();

private:
    QLabel* _message;
    QPushButton* _retry;
};

} // namespace kelbrook
