/*
 * Root widget that renders from a WatchScope over the theme mode and gate providers. Each render
 * applies the theme first, then rebuilds the navigator's home screen only when the gate value
 * differs from the one last shown. Closing runs as a small state machine: closeRequested answers
 * at once when already approved or signed out. Otherwise it starts a coroutine that counts the
 * session company's pending drafts, then either approves or opens a question box whose Close
 * approves. Flags and guarded pointers keep a second check or a second box from starting while one
 * is pending.
 */
#include "kelbrook_app.h"

#include "core/panels/click_on_enter.h"
#include "core/panels/control_key.h"
#include "core/panels/focus_ring.h"
#include "core/panels/page_navigator.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"

#include "features/auth/choose_shop_screen.h"
#include "features/auth/login_screen.h"
#include "features/shell/platform_shell.h"
#include "features/shell/shop_shell.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace kelbrook {
namespace {

// The application palette before the app themed it: what the platform offers.
const QPalette& platformPalette()
{
    // The static copy is taken on the first call only. Later calls keep returning that snapshot
    // even after a theme has replaced the application palette.
    static const QPalette palette = QApplication::palette();
    return palette;
}

// The home screen for a gate state.
QWidget* homeScreen(ProviderContainer& container, const ShopGate& gate)
{
    // Any gate value that is not signed out, choosing a company or signed in falls to the platform
    // shell.
    if (std::holds_alternative<ShopSignedOut>(gate))
        return new LoginScreen(container);
    if (const auto* choose = std::get_if<ShopChooseCompany>(&gate))
        return new ChooseShopScreen(container, choose->login);
    if (std::holds_alternative<ShopSignedIn>(gate))
        return new ShopShell(container);
    return new PlatformShell(container);
}

} // namespace

KelbrookApp::KelbrookApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _navigator(new PageNavigator(this)),
      _scope(container, [this] { _render(); })
{
    // Called before the first render applies a theme, so the snapshot holds the platform's own
    // palette.
    platformPalette();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // the only locale
    setWindowTitle(QStringLiteral("Kelbrook Rental"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);
    _navigator->setContainer(&container);
    new FocusRing(this);
    new EnterClicks(this);
    // The first render runs synchronously, so a home screen and a theme are in place before the
    // widget is shown.
    _scope.renderNow();
}

KelbrookApp::~KelbrookApp() = default;

bool KelbrookApp::systemPrefersDark()
{
#ifdef _WIN32
    // On Windows the per-user registry value decides: 0 means dark. When the value is absent, the
    // palette test below is used.
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (value.isValid())
        return value.toInt() == 0;
#endif
    const QPalette& p = platformPalette();
    // Dark means the background is darker than its text. For example, window lightness 30 with
    // text lightness 220 gives true.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

QString KelbrookApp::unsentDraftsText(std::size_t count)
{
    // Only exactly one draft takes the singular. Zero reads "0 drafts are not sent yet."
    if (count == 1)
        return tr("1 draft is not sent yet. It stays on this computer and can be sent after signing in.");
    return tr("%1 drafts are not sent yet. They stay on this computer and can be sent after signing in.")
        .arg(static_cast<qulonglong>(count));
}

bool KelbrookApp::closeRequested()
{
    // The checks run in order: an approval wins, then a box already open is brought forward rather
    // than asked again, then a count still running makes no new one.
    if (_closeApproved)
        return true;
    if (_closeQuestion) {
        _closeQuestion->raise();
        _closeQuestion->activateWindow();
        return false;
    }
    if (_closeCheckRunning)
        return false;
    // Drafts belong to a shop: signed out, no shop's drafts are in view and nothing is counted.
    const std::optional<ShopSession> session = _container.read(sessionProvider);
    if (!session)
        return true;
    // The coroutine is started without being awaited. The answer arrives later through
    // closeApproved or the box, so this call reports not yet.
    _countDraftsBeforeClose(*session);
    return false;
}

QCoro::Task<void> KelbrookApp::_countDraftsBeforeClose(ShopSession session)
{
    // The widget can be destroyed while the store is read. The guard is checked after the await,
    // before any member is touched.
    QPointer<KelbrookApp> self(this);
    _closeCheckRunning = true;
    std::size_t waiting = 0;
    try {
        const std::shared_ptr<ShopStore> store = _container.read(shopStoreProvider);
        auto reading = store->pending(session.companyId);
        // The count is the number of pending rows the store returns for the session's company id.
        waiting = (co_await reading).size();
    } catch (...) {
        // A database that cannot be read holds nothing the user could be told about: close.
        waiting = 0;
    }
    if (!self)
        co_return;
    _closeCheckRunning = false;
    if (waiting == 0)
        _approveClose();
    else
        _askBeforeClose(waiting);
}

void KelbrookApp::_askBeforeClose(std::size_t waiting)
{
    // The box is a child of this widget and deletes itself when closed. _closeQuestion then turns
    // null, so a later close request asks again.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Kelbrook Rental"), unsentDraftsText(waiting),
                                QMessageBox::NoButton, this);
    setControlKey(box, QStringLiteral("close_with_drafts"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* close = box->addButton(tr("Close"), QMessageBox::AcceptRole);
    setControlKey(close, QStringLiteral("close_with_drafts_close"));
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    setControlKey(cancel, QStringLiteral("close_with_drafts_cancel"));
    box->setDefaultButton(close);
    box->setEscapeButton(cancel);
    // Only acceptance is connected: Cancel or Escape closes the box and leaves the close
    // unapproved.
    connect(box, &QMessageBox::accepted, this, &KelbrookApp::_approveClose);
    _closeQuestion = box;
    // open() shows the box without blocking the event loop, unlike exec().
    box->open();
}

void KelbrookApp::_approveClose()
{
    // From now on closeRequested returns true without counting again.
    _closeApproved = true;
    emit closeApproved();
}

void KelbrookApp::_render()
{
    // The theme first, so that a new home screen is built and laid out in it.
    switch (_scope.watch(themeModeProvider)) {
    case ThemeMode::light:
        applyTheme(false);
        break;
    case ThemeMode::dark:
        applyTheme(true);
        break;
    case ThemeMode::system:
        applyTheme(systemPrefersDark());
        break;
    }

    // One home screen per gate state; a new gate value replaces it (and drops pushed pages).
    const ShopGate gate = _scope.watch(gateProvider);
    // The first render always builds, because _gateShown starts empty. A theme change alone
    // re-renders with an equal gate and keeps the current home screen with its pushed pages.
    if (!_gateShown || !(*_gateShown == gate)) {
        _gateShown = gate;
        _navigator->setHome(homeScreen(_container, gate));
    }
}

void KelbrookApp::applyTheme(bool dark)
{
    // An unchanged choice does nothing, so re-renders for other reasons neither fade nor re-apply.
    if (_dark == dark)
        return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a widget application there is no palette to set, and _dark stays unrecorded.
    if (!app)
        return;
    // The very first theme is applied without a fade.
    const bool first = !_dark.has_value();
    _dark = dark;
    // Fade: the old look lies over the new one and fades out.
    if (!first && isVisible() && width() > 0 && height() > 0) {
        // A fade still running is cut short. If it already finished, the guarded pointer is null
        // and nothing is deleted.
        delete _fade;
        auto* cover = new TextLabel(this);
        // The snapshot is taken before the new palette is applied, so the cover shows the old
        // look.
        cover->setPixmap(grab());
        cover->setGeometry(rect());
        auto* effect = new QGraphicsOpacityEffect(cover);
        effect->setOpacity(1.0);
        cover->setGraphicsEffect(effect);
        cover->show();
        cover->raise();
        // The animation is a child of the cover and is deleted with it when the finished signal
        // calls deleteLater.
        auto* animation = new QPropertyAnimation(effect, "opacity", cover);
        animation->setDuration(kThemeFadeMs);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
        animation->start();
        _fade = cover;
    }
    (dark ? AppTheme::dark() : AppTheme::light()).apply(*app);
}

} // namespace kelbrook
