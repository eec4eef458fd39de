// A picture of the primary monitor, as the screenshot command answers it.
#pragma once

#include <string>
#include <tvq/result.hpp>

namespace tvq::host {

// The primary monitor's area of the screen (the first monitor when none is marked primary), in
// device pixels, encoded as PNG and then as standard Base64. Only that monitor is included.
// Main thread only: it reads the display GDK has open. Fails with "Screenshot failed: " and the
// reason.
Result<std::string> capture_primary_monitor_png_base64();

}  // namespace tvq::host
