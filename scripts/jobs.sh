# shellcheck shell=bash
# The one place that decides how many jobs build and test at once, sourced by
# every script that builds (scripts/test, demo, release, bench/run, bench/web):
# every cmake --build, through a preset or not, takes CMAKE_BUILD_PARALLEL_LEVEL
# and every ctest CTEST_PARALLEL_LEVEL, and neither the presets nor the scripts
# give a count of their own. MARROWGATE_JOBS sets it; every core by default.
jobs=${MARROWGATE_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
