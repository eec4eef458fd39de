# shellcheck shell=bash
# Sourced by the scripts that run Node.js or npm. When scripts/setup has installed the project's
# own Node.js (because the system's was missing or older than 20.19), that one and its npm come
# first on PATH, and native npm modules build against its headers; otherwise nothing changes and
# the system's Node.js is used.
tvq_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/.tools/node/bin"
if [[ -x $tvq_node_bin/node && -x $tvq_node_bin/npm ]]; then
  case ":$PATH:" in
    *":$tvq_node_bin:"*) ;;
    *) export PATH="$tvq_node_bin:$PATH" ;;
  esac
  # node-gyp's headers: those shipped with this Node.js, not a download.
  npm_config_nodedir="$(dirname "$(dirname "$(readlink -f "$tvq_node_bin/node")")")"
  export npm_config_nodedir
fi
unset tvq_node_bin
