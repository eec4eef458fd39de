# Sourced by the scripts that compile (with $root set to the checkout): one compiler cache for
# every checkout on this machine, ccache's own (~/.cache/ccache unless CCACHE_DIR says otherwise),
# so a fresh clone compiles only what no checkout here has compiled alike before. Paths under the
# checkout are made relative and its directory is left out of what is hashed, so two checkouts
# share their objects; the debug information of a test build may then name the other checkout's
# directory. Sets `compiler_launcher` to CMake's launcher options, empty without ccache.
compiler_launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
