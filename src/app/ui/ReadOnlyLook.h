#pragma once

class QLineEdit;
class QWidget;

/**
 * Read-only line edits look read-only: they take the window's background, as
 * such a field does on the desktop, and their usual one back once they can be
 * typed in again. The toolkit's own style draws both alike.
 */
namespace readonlylook {

/** Gives every line edit of the program this look, now and whenever it turns read-only or back. */
void install();
/** Gives one edit the look of its present state. */
void apply(QLineEdit *edit);
/**
 * A read-only text box the keyboard can reach shows when it has the focus: the toolkit's own
 * style draws its frame alike either way.
 */
void showFocus(QWidget *textBox);

} // namespace readonlylook
