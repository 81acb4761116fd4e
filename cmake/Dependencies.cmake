# The Debian libraries the tree builds on, each looked up once for every folder: a library
# is then the imported target PkgConfig::<NAME> everywhere. A backend's option turned on
# requires its library; turned off, the library is not looked for.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Fonts (SDL2_ttf, found through fontconfig) and images (SDL2_image) draw into SDL2's
# memory surfaces: these three are needed whether or not SDL2 shows windows.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET GLOBAL SDL2_ttf)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET GLOBAL SDL2_image)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
pkg_check_modules(MAGIC REQUIRED IMPORTED_TARGET GLOBAL libmagic)
# The session kit talks OSC to session managers.
pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET GLOBAL liblo)

if(VELVANE_WITH_SDL)
  # Xlib, for what SDL leaves to its programs: the X server's resources (the desktop's DPI)
  # and the handler of a lost connection.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
  # To ask a Wayland compositor whether SDL can work with it; without it SDL is let try.
  pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET GLOBAL wayland-client)
endif()
if(VELVANE_WITH_JACK)
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET GLOBAL jack)
endif()
if(VELVANE_WITH_ALSA)
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
endif()
