#pragma once

class QAbstractButton;

namespace kelbrook {

// Makes Enter (and the keypad's Enter) press the button as Space does; tool buttons and plain push
// buttons outside a dialog otherwise ignore it.
void clickOnEnter(QAbstractButton* button);

} // namespace kelbrook
