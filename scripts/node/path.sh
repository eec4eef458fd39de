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
  # Debian's Node.js trusts the system's certificate store; this build only the list compiled into
  # it. It is given the system's too, so that a CA added there (a company network's TLS proxy)
  # serves npm here as it serves Debian's npm.
  if [[ -z ${NODE_EXTRA_CA_CERTS:-} && -r /etc/ssl/certs/ca-certificates.crt ]]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
fi
unset tvq_node_bin
