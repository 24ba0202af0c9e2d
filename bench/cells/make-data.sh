#!/bin/sh
# Writes the runs the cost cells fit into <folder>/<data set>, with the
# taluvo_make_cell_scans of a bench build (build/bench by default):
#   bench/cells/make-data.sh <folder> [build dir]
set -eu
"${2:-build/bench}/bench/taluvo_make_cell_scans" "$1"
