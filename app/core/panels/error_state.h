#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kelbrook {

// A failure: the message centred ("error_message") and under it a filled "Retry" button ("retry",
// always enabled) that runs onRetry. Takes only the height of its content.
class ErrorState : public QWidget {
    Q_OBJECT

public:
    ErrorState(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    void setOnRetry(std::function<void()> onRetry) { _onRetry = std::move(onRetry); }

private:
    QLabel* _message;
    QPushButton* _retry;
    std::function<void()> _onRetry;
};

} // namespace kelbrook
