#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kelbrook {

// Where to save a file, asked with the system's own save dialog on Windows.
struct SaveFileQuestion {
    QString title;
    // The folder and file name first offered.
    QString suggestedPath;
    // File types as Qt writes them: "PDF files (*.pdf)"; the first is picked first.
    QStringList filters;
    // Added to a name typed without one, e.g. "pdf".
    QString defaultSuffix;
};

struct SaveFileAnswer {
    QString path;
    // The index in SaveFileQuestion::filters of the type picked.
    qsizetype filter = 0;
};

// The patterns of a Qt file type as the system's dialog takes them: "PDF files (*.pdf *.PDF)" gives
// "*.pdf;*.PDF"; "*.*" when it names none.
QString systemFilterPatterns(const QString& filter);

// True where askSaveFile shows the system's dialog (Windows); elsewhere the callers keep Qt's own.
bool systemSaveDialogAvailable();

// Shows the system's save dialog over parent's window, centred on it, and waits for it; nothing
// when the user cancels or no dialog can be shown. Qt's QFileDialog is not used: it keeps its last
// folder and history under the user's "QtProject" settings, and this program keeps no settings.
// Once the dialog closes the keyboard goes back to parent's window.
std::optional<SaveFileAnswer> askSaveFile(QWidget* parent, const SaveFileQuestion& question);

} // namespace kelbrook
