/*
 * Builds the Ask page: a tool picker, a search field and an Ask button, above an outcome area.
 * _render rebuilds that area from three pieces of state: the error text, whether a question has
 * been asked, and the answer rows. _submit reads the session and refuses input that looksLikeSql
 * flags, in either the text or the tool. It then posts the tool and any query to "/ai/tools" and,
 * after the await, stores either the rows or the ApiException message before rendering. The
 * constructor renders once before any question, so the area starts blank.
 */
#include "features/ask/ask_screen.h"

#include "core/ai/sql_guard.h"
#include "core/api/api_exception.h"
#include "core/panels/control_key.h"
#include "core/panels/empty_line.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace kelbrook {

namespace {

// These names are shown in the combo as they are and sent as "tool"; the first one is selected at
// start.
constexpr std::array<const char*, 3> kTools = {"equipment.search", "customers.search", "rentals.list"};

QLabel* captionFor(const QString& text, QWidget* buddy)
{
    auto* label = new TextLabel(text);
    label->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    // The buddy links the caption to its field, so the caption's label describes that control.
    label->setBuddy(buddy);
    return label;
}

// The rows of an answer's data object: each object of "rows", in order; anything else gives none.
std::vector<ShopRecord> rowsOf(const JsonObjectText& data) { return shopRecords(data.objectsOf("rows")); }

// One answer row: the title and, when there is one, the subtitle, on a flat card.
QWidget* rowCard(const ShopRecord& record)
{
    auto* card = new QFrame;
    card->setProperty(AppTheme::kKind, QStringLiteral("card"));
    const QString title = QString::fromUtf8(record.title());
    const QString subtitle = QString::fromUtf8(record.subtitle());
    // The control key's label joins title and subtitle with ", " (title A and subtitle B give "A,
    // B"), or is the title alone.
    setControlKey(card, QStringLiteral("ask_row"),
                  subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(2);
    auto* titleLabel = new TextLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("ask_row_title"));
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = new TextLabel(subtitle, card);
        subtitleLabel->setObjectName(QStringLiteral("ask_row_subtitle"));
        subtitleLabel->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
        subtitleLabel->setWordWrap(true);
        layout->addWidget(subtitleLabel);
    }
    // Maximum vertical policy keeps a card at its content height instead of stretching.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return card;
}

} // namespace

AskScreen::AskScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container)
{
    const auto [scroll, column, layout] = makeScrollingColumn();
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(8);

    _tool = new QComboBox(column);
    for (const char* tool : kTools)
        _tool->addItem(QString::fromUtf8(tool));
    setControlKey(_tool, QStringLiteral("ask_tool"), tr("Tool"));
    _query = new QLineEdit(column);
    setControlKey(_query, QStringLiteral("ask_query"), tr("Search"));
    _query->setPlaceholderText(tr("Search"));
    _button = new QPushButton(tr("Ask"), column);
    setControlKey(_button, QStringLiteral("ask_submit"), tr("Ask"));
    _button->setAutoDefault(false);

    _outcome = new QWidget(column);
    _outcomeLayout = new QVBoxLayout(_outcome);
    _outcomeLayout->setContentsMargins(0, 8, 0, 0);
    _outcomeLayout->setSpacing(8);

    // The form keeps a readable width on a wide window.
    auto* form = new QWidget(column);
    form->setMaximumWidth(720);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(8);
    formLayout->addWidget(captionFor(tr("Tool"), _tool));
    formLayout->addWidget(_tool);
    formLayout->addSpacing(4);
    formLayout->addWidget(captionFor(tr("Search"), _query));
    formLayout->addWidget(_query);
    formLayout->addSpacing(8);
    formLayout->addWidget(_button, 0, Qt::AlignLeft);
    formLayout->addWidget(_outcome);
    layout->addWidget(form);
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageFrame(tr("Ask"), scroll, this));

    setTabOrder(_tool, _query);
    setTabOrder(_query, _button);
    connect(_button, &QPushButton::clicked, this, [this] { _submit(); });
    connect(_query, &QLineEdit::returnPressed, this, [this] { _submit(); });
    _render();
}

void AskScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus moves to the tool picker on the first show only, so coming back to the page leaves
    // focus where the user put it.
    if (!_focused) {
        _focused = true;
        _tool->setFocus(Qt::OtherFocusReason);
    }
}

void AskScreen::_render()
{
    // takeAt detaches each item, which is deleted here. Its widget is hidden at once and freed by
    // deleteLater after the current event.
    while (QLayoutItem* item = _outcomeLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // An error replaces all other content, even when rows are present.
    if (_error) {
        auto* line = new TextLabel(*_error, _outcome);
        setControlKey(line, QStringLiteral("error_message"), *_error);
        line->setProperty(AppTheme::kKind, QStringLiteral("error"));
        line->setWordWrap(true);
        _outcomeLayout->addWidget(line);
        line->show();
        return;
    }
    // The empty line appears only after a question; before the first one the area stays blank.
    if (_asked && _rows.empty()) {
        auto* empty = new EmptyLine(_outcome);
        _outcomeLayout->addWidget(empty);
        empty->show();
        return;
    }
    for (const ShopRecord& record : _rows) {
        QWidget* card = rowCard(record);
        _outcomeLayout->addWidget(card);
        card->show(); // at once, not when the layout gets round to it
    }
}

QCoro::Task<void> AskScreen::_submit()
{
    const std::optional<ShopSession> session = _container.read(sessionProvider);
    // Without a session nothing happens and no error is shown.
    if (!session)
        co_return;
    const std::string tool = _tool->currentText().toStdString();
    // The text is trimmed, and a query that ends up empty is sent without a "q" field.
    const std::string text = trimText(_query->text().toStdString());
    if (looksLikeSql(text) || looksLikeSql(tool)) {
        // A refusal clears earlier rows and marks the page as asked, and the error hides them
        // either way.
        _error = tr(sqlRefusal);
        _rows.clear();
        _asked = true;
        _render();
        co_return;
    }
    Json body = Json::object();
    body["tool"] = tool;
    if (!text.empty())
        body["q"] = text;

    // The coroutine resumes after the await, possibly after the page is gone, so self is checked
    // before any member is touched.
    QPointer<AskScreen> self(this);
    // Holding the shared_ptr keeps the client alive across the await.
    std::shared_ptr<ShopApi> api = _container.read(shopApiProvider);
    std::optional<JsonObjectText> answer;
    std::optional<QString> failure;
    try {
        auto asking = api->post(*session, "/ai/tools", body);
        answer = co_await asking;
    } catch (const ApiException& e) {
        failure = QString::fromStdString(e.message());
    } catch (...) {
        // Any other failure leaves the page as it was.
    }
    // A failure other than ApiException leaves both empty, so the earlier error and rows stay on
    // screen.
    if (!self || (!answer && !failure))
        co_return;
    _asked = true;
    // A successful answer sets failure to nothing, which clears a previous error.
    _error = failure;
    // rowsOf gives no rows when "rows" holds no objects, and then the empty line is shown.
    _rows = answer ? rowsOf(*answer) : std::vector<ShopRecord>();
    _render();
}

} // namespace kelbrook
