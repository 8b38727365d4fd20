#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <string_view>

// Icons from the Material Icons font.
//
// The program loads the font file from the engine's asset folder at start (loadIconFont); where that
// was not done (tests, tools) the font installed on the system under the same family is used.
//
//   QLabel* l = new QLabel(materialIconText("logout"));  l->setFont(iconFont(24));
//   button->setIcon(materialIcon("dashboard"));            // drawn in the current theme's colours
namespace kelbrook {

inline constexpr const char* kIconFontFile = "MaterialIcons-Regular.ttf";

// Adds the font file kIconFontFile in folder to the application's fonts; false when it cannot be
// read. Needs a QGuiApplication.
bool loadIconFont(const QString& folder);

// The icon font at a pixel size.
QFont iconFont(int pixelSize = 24);

// The code point of the icon called name ("logout", "receipt_long"); 0 when the font has none.
char32_t materialIconCodePoint(std::string_view name);

// The one-character text that shows the icon in iconFont(); empty when the name is unknown.
QString materialIconText(std::string_view name);
QString materialIconText(char32_t codePoint);

// The icon drawn in colour (the current theme's on-surface-variant colour when invalid), with a
// selected (on) state in the on-secondary-container colour and a disabled state. An unknown name
// gives a null icon.
QIcon materialIcon(std::string_view name, const QColor& color = QColor());
QIcon materialIcon(char32_t codePoint, const QColor& color = QColor());

} // namespace kelbrook
