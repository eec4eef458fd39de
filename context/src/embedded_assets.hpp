// The interface's built files, compiled into the executable by the asset packer.
#pragma once

#include "tvq/shell/assets.hpp"

namespace tvq::context {

const shell::AssetTable& embedded_assets() noexcept;

}  // namespace tvq::context
