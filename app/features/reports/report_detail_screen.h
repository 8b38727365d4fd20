#pragma once

#include "core/json/json_object_text.h"
#include "core/state/watch_scope.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;

// One report, pushed above the shop frame (the navigator's title bar shows its title). It reads the
// object at "/reports/" + code (the code encoded as one path segment) and shows, in one column: the
// figure cards ("figures", in the service's order, labelled by fieldLabel, valued by figureValue), a
// gap, and the report's rows as record cards that open their details, or "No rows in this report."
// ("empty_state") when it has none. "Export CSV" writes the rows to a file. A report with neither
// figures nor rows shows the panel's empty state.
class ReportDetailScreen : public QWidget {
    Q_OBJECT

public:
    ReportDetailScreen(ProviderContainer& container, std::string code, QString title, QWidget* parent = nullptr);

    // Whether a report has nothing to show: "figures" is not a non-empty object and "rows" is not a
    // non-empty array (an array of non-objects is not empty by this test).
    static bool reportIsEmpty(const JsonObjectText& report);

    // The path read, or none when the code cannot name a report.
    const std::optional<std::string>& path() const { return _path; }

private:
    void _render();
    QWidget* _content(const JsonObjectText& report);

    ProviderContainer& _container;
    std::string _code;
    QString _title;
    std::optional<std::string> _path;
    AsyncPanelBase* _panel = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
