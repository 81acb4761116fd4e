# Sources of the drawing half of the interface kit: geometry, colours, bitmaps, the
# software renderer and fonts.
set(INTERFACE_DRAW_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/Point.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Rect.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/GraphicsDefs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/InterfaceDefs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Archivable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MessageGeometry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Bitmap.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BitmapArchive.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Painter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PainterBitmap.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PainterText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Font.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FontEngine.cpp)
