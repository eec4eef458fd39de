// What the build generates: the interface's built files, compiled into the executable by the asset
// packer, and the capability list resolved from the capability files.
#pragma once

#include "tvq/shell/assets.hpp"
#include "tvq/shell/capabilities.hpp"

namespace tvq::context {

const shell::AssetTable& embedded_assets() noexcept;
const shell::CapabilityList& capability_list() noexcept;

}  // namespace tvq::context
