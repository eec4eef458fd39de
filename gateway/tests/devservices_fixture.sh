#!/usr/bin/env bash
# CTest fixture for the gateway's integration tests: makes the development certificates and
# starts the stand-in services; at cleanup stops them again, but only when this fixture started
# them (a copy someone else runs is left alone).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
marker="$2/devservices-started-by-tests"
case "$1" in
  start)
    "$root/scripts/dev-certs" >/dev/null
    if "$root/scripts/devservices" status >/dev/null 2>&1; then
      rm -f "$marker"
    else
      "$root/scripts/devservices" start
      touch "$marker"
    fi
    ;;
  stop)
    if [[ -f $marker ]]; then
      rm -f "$marker"
      "$root/scripts/devservices" stop
    fi
    ;;
  *) echo "usage: $0 start|stop BUILD_DIR" >&2; exit 2 ;;
esac
