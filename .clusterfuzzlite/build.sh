#!/bin/bash -eu
# ClusterFuzzLite build step: the fuzz targets, their seed corpora,
# dictionaries and options into $OUT, by the tree's own script.
exec "$SRC/platforminfo/Fuzz/oss-fuzz/build.sh"
