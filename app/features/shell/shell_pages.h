#pragma once

#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"

class QWidget;

namespace kelbrook {

class ProviderContainer;

// The page each destination shows inside its frame. This is the one place where the screens of the
// destinations are plugged in; a destination whose screen is not written yet shows a PageFrame with
// its label and nothing else. The frame keys the page ("page_" + name) and replaces it on every
// change of destination.
QWidget* makeShopPage(ProviderContainer& container, ShopDestination destination);
QWidget* makePlatformPage(ProviderContainer& container, PlatformDestination destination);

} // namespace kelbrook
