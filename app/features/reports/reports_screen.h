#pragma once

#include "core/state/watch_scope.h"

#include <QWidget>

#include <optional>
#include <string>

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;
struct ShopList;
class ShopRecord;

// The reports the shop offers ("Reports"), from the list at "/reports": one card per report in the
// order received, keyed "report_" followed by its "code" (the record's id when it has no code), with
// the report's title, "Money report" under it when "financial" is true, and a chevron. Choosing a
// card with a usable code pushes its ReportDetailScreen; one without does nothing.
class ReportsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ReportsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The code of a report descriptor as text: "code" in its plain textual form, none when it is
    // missing or null.
    static std::optional<std::string> codeOf(const ShopRecord& report);
    // The service path of a report's detail: "/reports/" and the code as one encoded path segment;
    // none for a code that cannot name a report (empty, "." or "..").
    static std::optional<std::string> detailPath(const std::string& code);

private:
    void _render();
    QWidget* _list(const ShopList& reports);
    void _open(const ShopRecord& report);

    ProviderContainer& _container;
    AsyncPanelBase* _panel = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
