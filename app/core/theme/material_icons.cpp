/*
 * Maps Material icon names to code points by a binary search of a name-sorted table, turns a code
 * point into a one-character string, and wraps it in a QIcon whose GlyphIconEngine draws the glyph
 * in the icon font at paint time. iconFont uses the family that loadIconFont recorded, or the
 * system family name when no file was loaded. Icons with no explicit colour read the current theme
 * on each paint, so they follow a later apply.
 */
#include "core/theme/material_icons.h"

#include "core/theme/app_theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>

#include <algorithm>
#include <iterator>

namespace kelbrook {
namespace {

struct NamedCodePoint {
    std::string_view name;
    char32_t codePoint;
};

// Must be sorted by name in ascending order, because materialIconCodePoint searches it with
// lower_bound.
constexpr NamedCodePoint kCodePoints[] = {
#include "material_icon_codepoints.inc"
};

// The family of the loaded font file, or the family as installed on the system.
QString& iconFamily()
{
    static QString family = QStringLiteral("Material Icons");
    return family;
}

class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(char32_t codePoint, QColor color) : _codePoint(codePoint), _color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const ColorScheme& s = AppTheme::current().scheme();
        // The colour is chosen on each paint: an explicit colour is used in every state, and only
        // the default switches to on-secondary-container for the On state.
        QColor c = _color.isValid() ? _color : AppTheme::color(s.onSurfaceVariant);
        if (state == QIcon::On && !_color.isValid())
            c = AppTheme::color(s.onSecondaryContainer);
        if (mode == QIcon::Disabled)
            c.setAlphaF(0.38);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(c);
        // The pixel size is the rect's smaller side, at least 1. Example: a 24 x 20 rect draws the
        // glyph at 20 px.
        painter->setFont(iconFont(std::max(1, std::min(rect.width(), rect.height()))));
        painter->drawText(rect, Qt::AlignCenter, materialIconText(_codePoint));
        painter->restore();
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(_codePoint, _color); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Starts transparent so that only the glyph covers the pixmap.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QString key() const override { return QStringLiteral("kelbrook_glyph"); }

private:
    char32_t _codePoint;
    QColor _color;
};

} // namespace

bool loadIconFont(const QString& folder)
{
    const int id = QFontDatabase::addApplicationFont(QDir(folder).filePath(QString::fromLatin1(kIconFontFile)));
    if (id < 0)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    // The first family the file registers replaces the system family name for every later iconFont
    // call.
    iconFamily() = families.front();
    return true;
}

QFont iconFont(int pixelSize)
{
    QFont font(iconFamily());
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

char32_t materialIconCodePoint(std::string_view name)
{
    const auto* end = std::end(kCodePoints);
    const auto* it = std::lower_bound(std::begin(kCodePoints), end, name,
                                      [](const NamedCodePoint& e, std::string_view n) { return e.name < n; });
    // lower_bound yields the first entry not less than name, so an exact comparison is still
    // needed; a missing name gives 0.
    return (it != end && it->name == name) ? it->codePoint : 0;
}

QString materialIconText(std::string_view name) { return materialIconText(materialIconCodePoint(name)); }

QString materialIconText(char32_t codePoint)
{
    // Rejects 0 (an unknown name), values beyond the Unicode range and surrogate values, none of
    // which is a single code point; a code point above 0xFFFF becomes two UTF-16 units.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return QString::fromUcs4(&codePoint, 1);
}

QIcon materialIcon(std::string_view name, const QColor& color)
{
    return materialIcon(materialIconCodePoint(name), color);
}

QIcon materialIcon(char32_t codePoint, const QColor& color)
{
    // Uses the text check, so an unknown name or invalid code point gives a null QIcon.
    if (materialIconText(codePoint).isEmpty())
        return QIcon();
    return QIcon(new GlyphIconEngine(codePoint, color));
}

} // namespace kelbrook
