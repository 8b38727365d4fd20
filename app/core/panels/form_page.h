#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelbrook {

// Where a form page puts its column.
struct FormPageLayout {
    int maxWidth = 0;     // the column's widest; 0: the page's full width
    QMargins margins;     // around the column, inside the scrolling page
    int spacing = 8;      // between the column's rows
    bool centred = false; // vertically centred on the page; otherwise at the top
};

// A caption above a field (the theme's "caption" kind), naming the field for assistive tools and
// taking its mnemonic.
QLabel* fieldCaption(const QString& text, QWidget* field, QWidget* parent);

// The page of one form: a scroll area (never a Tab stop: the focused control scrolls into view) over
// a column centred across the page. The screen fills the column with its title, note and fields,
// the error line and the primary button made here; setBusy and setError then keep them in step:
// while busy the inputs and the button are disabled and the button shows its busy text.
//
//     auto* form = new FormPage({420, {24, 24, 24, 24}, 8, true}, this);
//     form->addField(tr("Password"), password);
//     form->columnLayout()->addWidget(form->makeErrorLine("login_error", true));
//     form->columnLayout()->addWidget(form->makePrimaryButton("login_submit", tr("Sign in"), tr("Signing in")));
class FormPage : public QWidget {
    Q_OBJECT

public:
    explicit FormPage(const FormPageLayout& layout, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return _scroll; }
    // The parent of the form's controls, and its layout.
    QWidget* column() const { return _column; }
    QVBoxLayout* columnLayout() const { return _layout; }

    // Adds the field under its caption; a field after another keeps 4 px more room above its caption.
    // The field is disabled while busy.
    void addField(const QString& caption, QWidget* field);
    // A control other than a field that is disabled while busy (a check box, a drop-down).
    void addInput(QWidget* input);

    // The error line, hidden while there is no error, its text plain and wrapped. With reserveRoom
    // its line stays while hidden, so that the form does not move when an error appears. Made in the
    // column unless another parent is given; the caller places it.
    QLabel* makeErrorLine(const QString& key, bool reserveRoom = false, QWidget* parent = nullptr);
    // The primary button: Enter presses it as Space does; text while idle, busyText while busy.
    QPushButton* makePrimaryButton(const QString& key, const QString& text, const QString& busyText,
                                   QWidget* parent = nullptr);

    // While busy the inputs and the button are disabled and the page holds the focus that was in it;
    // when busy ends the focus goes back where it was, or to the field setErrorField named, unless the
    // user put it elsewhere meanwhile.
    void setBusy(bool busy);
    // The field the coming error names: it takes the focus when busy ends (once).
    void setErrorField(QWidget* field);
    void setError(const std::optional<QString>& error);

private:
    void holdFocus();
    void giveFocusBack();

    QScrollArea* _scroll;
    QWidget* _column;
    QVBoxLayout* _layout;
    QLabel* _error = nullptr;
    QPushButton* _button = nullptr;
    QString _buttonText;
    QString _busyText;
    std::vector<QWidget*> _inputs;
    bool _hasField = false;
    bool _busy = false;
    QPointer<QWidget> _focusBeforeBusy;
    QPointer<QWidget> _errorField;
};

} // namespace kelbrook
