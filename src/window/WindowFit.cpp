/*
 * Fits a window's client rectangle into a screen's free area with its frame counted: the room is
 * the area less the frame, and within shrinks the client to that room, then clamps its position.
 */
#include "window/WindowFit.h"

#include <algorithm>

namespace windowfit {

QSize room(const QRect &available, const QMargins &frame)
{
    return QSize(std::max(0, available.width() - frame.left() - frame.right()),
                 std::max(0, available.height() - frame.top() - frame.bottom()));
}

QSize minimum(const QSize &wanted, const QSize &room)
{
    return wanted.boundedTo(room);
}

QRect within(const QRect &client, const QMargins &frame, const QRect &available)
{
    const QSize size = client.size().boundedTo(room(available, frame));
    // The frame's top-left corner inside the area, and its bottom-right corner too.
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int right = available.left() + available.width() - frame.right() - size.width();
    const int bottom = available.top() + available.height() - frame.bottom() - size.height();
    // Example: an area 1920 wide at x 0 with an 8-pixel frame each side and a client 800 wide at x
    // 2500 gives left 8 and right 1112, so x becomes 1112. std::max keeps the clamp's bounds in
    // order when the room is 0.
    return QRect(
        QPoint(std::clamp(client.x(), left, std::max(left, right)), std::clamp(client.y(), top, std::max(top, bottom))),
        size);
}

} // namespace windowfit
