/*
 * Builds the Settings page: an Appearance control made of three checkable segment buttons for the
 * theme mode, and a Shop card with the "/shop" object's detail lines. Clicking a segment writes
 * its ThemeMode into themeModeProvider's notifier. _render then reads the mode back through the
 * watch scope and checks the matching button, so the control follows the provider and not its own
 * clicks. The shop object is shown through an AsyncPanel that _render feeds from objectProvider,
 * and retrying invalidates that provider.
 */
#include "features/settings/settings_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/page_frame.h"
#include "core/panels/text_label.h"
#include "core/records/shop_record.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace kelbrook {

namespace {

constexpr const char* shopPath = "/shop";

struct Segment {
    ThemeMode mode;
    const char* key;
    const char* label;
};

// The array's order sets the segments' order from left to right and which segments are neighbours
// for the arrow keys.
const std::array<Segment, 3> segments = {{
    {ThemeMode::system, "theme_system", QT_TRANSLATE_NOOP("SettingsScreen", "System")},
    {ThemeMode::light, "theme_light", QT_TRANSLATE_NOOP("SettingsScreen", "Light")},
    {ThemeMode::dark, "theme_dark", QT_TRANSLATE_NOOP("SettingsScreen", "Dark")},
}};

// One segment of the appearance control. Left and Right move to the neighbouring segment.
class SegmentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // Set by the constructor for each button; while it is unset, the arrow keys get QPushButton's
    // default handling.
    std::function<void(int)> moved; // Left (-1) or Right (+1)

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Left and Right are taken only when moved is set; every other key, Space included, still
        // reaches QPushButton, so Space chooses the focused segment.
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && moved) {
            moved(event->key() == Qt::Key_Right ? 1 : -1);
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new TextLabel(text, parent);
    QFont f = label->font();
    // Headings are 16 pixels high and of medium weight, whatever the label's font was.
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    return label;
}

// The shop object's detail lines, "label: value" each, on a card.
QWidget* shopCard(const JsonObjectText& shop)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("shop_details"));
    card->setProperty(AppTheme::kKind, QStringLiteral("card"));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(6);
    // Each DetailLine becomes one wrapped label in the card, in the order recordDetails returns
    // them.
    for (const DetailLine& line : recordDetails(shop)) {
        auto* label = new TextLabel(QString::fromStdString(line.label + ": " + line.value), card);
        label->setWordWrap(true);
        // The text can be selected and copied with the mouse, while the label still takes no
        // keyboard focus.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    return card;
}

} // namespace

SettingsScreen::SettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _modes(new QButtonGroup(this)), _scope(container, [this] { _render(); })
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, column, layout] = makeScrollingColumn();
    scroll->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the focused control scrolls into view
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(12);

    layout->addWidget(heading(tr("Appearance"), column));
    auto* control = new QWidget(column);
    control->setObjectName(QStringLiteral("theme_mode"));
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // In an exclusive group, clicking the checked segment leaves it checked, and checking another
    // segment unchecks the rest.
    _modes->setExclusive(true); // the chosen segment cannot be unchosen
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        auto* button = new SegmentButton(tr(segment.label), control);
        setControlKey(button, QString::fromUtf8(segment.key), button->text());
        button->setCheckable(true);
        // Without auto-default, the segment does not become a default button that Enter would
        // trigger.
        button->setAutoDefault(false);
        // The buttons take focus from Tab only, so a mouse click on a segment does not move the
        // focus.
        button->setFocusPolicy(Qt::TabFocus);
        // The "segment" property marks the outer ends for styling; the middle segment gets no such
        // property.
        if (i == 0)
            button->setProperty("segment", QStringLiteral("first"));
        if (i + 1 == segments.size())
            button->setProperty("segment", QStringLiteral("last"));
        // The button's id is its ThemeMode value, so idClicked can cast the id straight back to a
        // mode.
        _modes->addButton(button, static_cast<int>(segment.mode));
        button->moved = [this, i](int delta) {
            // Pressing Right on System gives 0 + 1 = 1, which focuses Light; pressing Left on
            // System gives -1, which is ignored. Focus moves, but the mode changes only on a
            // click.
            const auto next = static_cast<std::ptrdiff_t>(i) + delta;
            if (next < 0 || next >= static_cast<std::ptrdiff_t>(segments.size()))
                return;
            if (QAbstractButton* to = _modes->button(static_cast<int>(segments[static_cast<std::size_t>(next)].mode)))
                to->setFocus(Qt::TabFocusReason);
        };
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addWidget(control);
    connect(_modes, &QButtonGroup::idClicked, this,
            [this](int id) { _container.notifier(themeModeProvider).setState(static_cast<ThemeMode>(id)); });

    layout->addSpacing(8);
    layout->addWidget(heading(tr("Shop"), column));
    // An empty shop object counts as empty, so the panel shows its empty state instead of a card
    // with no lines.
    auto* shop = new AsyncPanel<JsonObjectText>(
        AsyncValue<JsonObjectText>::loading(), [this] { _container.invalidate(objectProvider(shopPath)); },
        [](const JsonObjectText& object) { return object.empty(); },
        [](const JsonObjectText& object) { return shopCard(object); }, column);
    _shop = shop;
    layout->addWidget(shop);
    layout->addStretch(1);

    outer->addWidget(new PageFrame(tr("Settings"), scroll, this));
    _scope.renderNow();
}

void SettingsScreen::_render()
{
    const ThemeMode mode = _scope.watch(themeModeProvider);
    // A button is checked only when it is not checked already, so renders that keep the same mode
    // change nothing.
    if (QAbstractButton* chosen = _modes->button(static_cast<int>(mode)); chosen && !chosen->isChecked())
        chosen->setChecked(true);
    // The cast holds because the constructor always creates _shop as an
    // AsyncPanel<JsonObjectText>.
    static_cast<AsyncPanel<JsonObjectText>*>(_shop)->setValue(_scope.watch(objectProvider(shopPath)));
}

} // namespace kelbrook
