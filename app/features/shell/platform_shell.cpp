/*
 * Builds the platform operator's frame from two watched providers: each render takes the
 * destinations that the session's permissions allow, or none without a session, and falls back to
 * dashboard when the selected one is not among them. The same list fills both the sidebar and the
 * bottom bar. Choosing a destination only writes platformDestinationProvider; the watch then
 * renders again.
 */
#include "features/shell/platform_shell.h"

#include "core/navigation/platform_destination.h"
#include "core/session/gate_controller.h"
#include "core/text/qt_text.h"
#include "features/shell/shell_pages.h"

#include <algorithm>

namespace kelbrook {

PlatformShell::PlatformShell(ProviderContainer& container, QWidget* parent)
    : ShellFrame(container, QStringLiteral("platform_title"), parent), _scope(container, [this] { _render(); })
{
    setTitle(tr("Platform"));
    _scope.renderNow();
}

void PlatformShell::_render()
{
    const std::optional<PlatformSession> session = _scope.watch(platformSessionProvider);
    const PlatformDestination selected = _scope.watch(platformDestinationProvider);

    const auto visible = PlatformDestination::visible(session ? session->permissions : std::vector<std::string>{});
    const PlatformDestination shown = std::find(visible.begin(), visible.end(), selected) != visible.end()
                                          ? selected
                                          : PlatformDestination::dashboard;
    std::vector<Entry> list;
    for (PlatformDestination d : visible)
        list.push_back({toQString(d.name()), toQString(d.label()), toQString(d.icon())});
    setDestinations(list, list);
    setHighlight(toQString(shown.name()), toQString(shown.name()));
    // The lambda captures shown by reference, which holds because showPage calls make at once or
    // not at all.
    showPage(toQString(shown.name()), toQString(shown.label()), [&] { return makePlatformPage(container(), shown); });
}

void PlatformShell::navigate(const QString& name)
{
    // A name that matches no destination leaves the state unchanged.
    for (PlatformDestination d : PlatformDestination::values()) {
        if (toQString(d.name()) == name) {
            container().notifier(platformDestinationProvider).setState(d);
            return;
        }
    }
}

} // namespace kelbrook
