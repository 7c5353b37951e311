#pragma once

class QWidget;

namespace mnemonics {

/**
 * Gives every push button under page that has no mnemonic one: the first letter of its caption
 * that neither the menu bar, nor a label, nor another button of the page uses yet. A caption whose
 * letters are all taken stays as it is.
 */
void give(QWidget *page);

} // namespace mnemonics
