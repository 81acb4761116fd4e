#include <InterfaceDefs.h>

#include <algorithm>

rgb_color ui_color(color_which which)
{
    switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
    case B_MENU_BACKGROUND_COLOR:
        return make_color(216, 216, 216);
    case B_WINDOW_TAB_COLOR:
        return make_color(255, 203, 0);
    case B_KEYBOARD_NAVIGATION_COLOR:
        return make_color(0, 0, 229);
    case B_DESKTOP_COLOR:
        return make_color(51, 102, 152);
    case B_MENU_SELECTION_BACKGROUND_COLOR:
        return make_color(168, 168, 168);
    case B_MENU_SELECTED_BORDER_COLOR:
        return make_color(96, 96, 96);
    case B_DOCUMENT_BACKGROUND_COLOR:
    case B_TOOL_TIP_BACKGROUND_COLOR:
        return make_color(255, 255, 255);
    case B_CONTROL_BACKGROUND_COLOR:
        return make_color(245, 245, 245);
    case B_CONTROL_BORDER_COLOR:
        return make_color(152, 152, 152);
    case B_CONTROL_HIGHLIGHT_COLOR:
        return make_color(102, 152, 203);
    case B_NAVIGATION_PULSE_COLOR:
        return make_color(0, 0, 0);
    case B_SHINE_COLOR:
        return make_color(255, 255, 255);
    case B_SHADOW_COLOR:
        return make_color(0, 0, 0);
    case B_WINDOW_INACTIVE_TAB_COLOR:
        return make_color(232, 232, 232);
    case B_WINDOW_INACTIVE_TEXT_COLOR:
        return make_color(80, 80, 80);
    case B_CONTROL_MARK_COLOR:
    case B_MENU_ITEM_TEXT_COLOR:
    case B_MENU_SELECTED_ITEM_TEXT_COLOR:
    case B_PANEL_TEXT_COLOR:
    case B_DOCUMENT_TEXT_COLOR:
    case B_CONTROL_TEXT_COLOR:
    case B_TOOL_TIP_TEXT_COLOR:
    case B_WINDOW_TEXT_COLOR:
    default:
        return make_color(0, 0, 0);
    }
}

namespace {

uint8 TintComponent(uint8 c, float tint)
{
    float v = tint < 1.0f ? c + (255 - c) * (1.0f - tint) : c * (2.0f - tint);
    return (uint8)std::clamp(v + 0.5f, 0.0f, 255.0f);
}

} // namespace

rgb_color tint_color(rgb_color color, float tint)
{
    return make_color(TintComponent(color.red, tint), TintComponent(color.green, tint),
                      TintComponent(color.blue, tint), color.alpha);
}
