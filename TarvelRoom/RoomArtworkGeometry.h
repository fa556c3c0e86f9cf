#pragma once

// Where the room widget's artwork puts its pieces: the room picture stretched over the whole
// frame, the cat standing centred on the floor line, and its soft shadow just above that line.
// Part of TarvelRoom, the library the app's Desktop Widget window and the widget program both
// link: plain C++ with no Qt, nothing but constants and arithmetic.
//
// Measures are logical pixels from the frame's top-left corner. The cat keeps its width in every
// frame; the floor line moves with the frame's height.

namespace room {

enum class RoomSize { small, medium, large };

struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The cat picture's frame is 517 wide by 370 high.
inline constexpr double catWidth = 104.00312885687877;
inline constexpr double catHeight = catWidth * 370.0 / 517.0;

// The frames the room was drawn for: small 164 × 164, medium 348 × 164, large 348 × 364.
constexpr Box designFrame(RoomSize size)
{
    switch (size) {
    case RoomSize::small:
        return {0, 0, 164, 164};
    case RoomSize::medium:
        return {0, 0, 348, 164};
    case RoomSize::large:
        return {0, 0, 348, 364};
    }
    return {};
}

// The line the cat stands on, from the top, in a frame `height` high: 146.12 of 164 for the small
// and medium rooms, 183.59 of 364 for the large one.
constexpr double floorLine(RoomSize size, double height)
{
    return size == RoomSize::large ? 183.59116019937758 * height / 364.0 : 146.1188740805423 * height / 164.0;
}

// The room's corners, in the widget on the desktop and in the app's Desktop Widget window alike:
// a rounded rectangle of this radius.
inline constexpr double cornerRadius = 28;

struct Layout {
    double floor = 0;
    Box shadow; // an ellipse's bounds: black at shadowOpacity, blurred by shadowBlur
    Box cat;    // the cat picture, fitted into this box with its proportions kept
};

inline constexpr double shadowOpacity = 0.17;
inline constexpr double shadowBlur = 2;

constexpr Layout layout(RoomSize size, double width, double height)
{
    Layout result;
    result.floor = floorLine(size, height);
    const double shadowWidth = 0.65 * catWidth;
    const double shadowHeight = 5;
    const double shadowX = 0.5 * width + 0.035 * catWidth;
    const double shadowY = result.floor - 1;
    result.shadow = {shadowX - shadowWidth / 2, shadowY - shadowHeight / 2, shadowWidth, shadowHeight};
    result.cat = {(width - catWidth) * 0.5, result.floor - catHeight, catWidth, catHeight};
    return result;
}

} // namespace room
