#!/bin/bash
# ClusterFuzzLite build step: the fuzz targets, their seed corpora,
# dictionaries and options into $OUT, by the tree's own script (which fails
# with a non-zero status at the first step that fails).
set -euo pipefail
exec "$SRC/platforminfo/Fuzz/oss-fuzz/build.sh"
