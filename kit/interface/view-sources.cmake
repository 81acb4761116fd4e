# The view half of the interface kit: views, windows, controls, menus and the displays.
set(INTERFACE_VIEW_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/BitmapViews.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Button.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CheckBox.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Control.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FrameClock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/InputDefs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Invoker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Menu.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuBar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuTracker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SeparatorItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Slider.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/View.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WindowCore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/Display.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/DisplayScale.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/headless/HeadlessDisplay.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/sdl/SDLDisplay.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/sdl/SDLVideoDriver.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/sdl/XConnectionGuard.cpp)

