#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

/**
 * How the main window fits a screen's free area (the screen less its task
 * bars), in the screen's own units whatever the scale: the window's frame
 * (title bar and borders) counts, since it must fit as well.
 */
namespace windowfit {

/** The client size a window may have on that area with that frame. */
QSize room(const QRect &available, const QMargins &frame);
/** The minimum a window keeps: wanted where the room allows, else the room. */
QSize minimum(const QSize &wanted, const QSize &room);
/**
 * The client rectangle moved, and shrunk where it is bigger than the room, so
 * that it and its frame lie within the available area; one saved on another
 * screen or at another scale comes back to the nearest place on this one.
 */
QRect within(const QRect &client, const QMargins &frame, const QRect &available);

} // namespace windowfit
