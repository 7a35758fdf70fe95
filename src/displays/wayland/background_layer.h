// The picture on the background layer of every output of a Wayland compositor that offers
// wlr-layer-shell (sway and the other wlroots compositors): what --root means there.
//
// Each output gets a surface of its own, anchored to all four edges below every window, with
// no exclusive zone and no keyboard focus, and its own 4:3 fit of the picture with black
// around it. Outputs that come and go while it runs gain or lose their surface. There are no
// keys: a signal ends it.
#pragma once

#include <memory>
#include <string>

#include "adapter/backend.h"
#include "adapter/stop_request.h"
#include "displays/display_settings.h"

// Opens the layer on the compositor named displayName; a lost compositor ends the process
// with a line that names it. Null with *error set when it cannot be opened (a compositor
// without the layer shell among them), and with *error empty when the stop request came first.
std::unique_ptr<Backend> OpenWaylandBackgroundLayer(const WindowSettings& settings, const std::string& displayName,
                                                    const StopRequest& stop, std::string* error);
