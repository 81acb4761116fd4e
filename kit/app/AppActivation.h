#pragma once

namespace BPrivate {

// What a relaunch does besides handing over its arguments: the interface kit installs a hook
// that brings the application's most recent window to the front, as a desktop expects when
// a running program is started again. Without windows there is nothing to bring forward.
using activation_hook = void (*)();
void set_activation_hook(activation_hook hook);
void activate_application();

} // namespace BPrivate
