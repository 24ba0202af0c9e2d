#!/bin/sh
# Runs one cost cell (a line of cells.tsv) through a taluvo program's batch
# mode, in a fresh folder, and prints the cell, the objective's calls (a
# breakpoint's hit count under gdb, which the fit's own step counter may not
# tell: some roads restore it), the processor seconds and the report's
# verdict, rmsd and step text. With MEASURE=callgrind the run is counted
# under callgrind instead (instructions, no breakpoint); with MEASURE=memory
# it runs alone, for its processor seconds and peak resident memory (kB),
# which a debugger beside it would blur.
#   bench/cells/run-cell.sh <taluvo> <cell> <data folder> <work folder>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=$1 cell=$2 data=$3 work=$4
line=$(awk -F'\t' -v c="$cell" '$1 == c' "$here/cells.tsv")
[ -n "$line" ] || { echo "no cell $cell" >&2; exit 2; }
template=$(echo "$line" | cut -f2) set=$(echo "$line" | cut -f3) scans=$(echo "$line" | cut -f4)
model=$(echo "$line" | cut -f5) algorithm=$(echo "$line" | cut -f6)
dir="$work/$cell"
rm -rf "$dir" && mkdir -p "$dir/out"
# The program writes beside the scans it loads: the example's are copied.
if [ "$set" = example ]; then
  folder="$dir/data" && mkdir -p "$folder" && cp "$here"/../../examples/velocity/*.RA1 "$folder"
else
  folder=$(cd "$data/$set" && pwd)
fi
s=$(echo "$model" | cut -d: -f1) d=$(echo "$model" | cut -d: -f2) c=$(echo "$model" | cut -d: -f3)
sed -e "s|@OUT@|$dir/out|; s|@DATA@|$folder|; s|@SCANS@|$scans|; s|@MODEL@|$model|" \
    -e "s|@ALGORITHM@|$algorithm|; s|@S@|$s|; s|@D@|$d|; s|@C@|$c|" "$here/$template" >"$dir/parameters.txt"
case $template in cs.txt) objective=ContiSimplexSim ;; *) objective=SimplexSim ;; esac
export OPENBLAS_NUM_THREADS=1 QT_QPA_PLATFORM=offscreen HOME="$dir"
cd "$dir"
if [ "${MEASURE:-gdb}" = callgrind ]; then
  valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" "$program" "$dir/parameters.txt" >"$dir/log" 2>&1 || true
  calls=$(grep -m1 '^summary:' "$dir/callgrind.out" | cut -d' ' -f2)
  what=instructions
elif [ "${MEASURE:-gdb}" = memory ]; then
  /usr/bin/time -f '%U %M' -o "$dir/time" "$program" "$dir/parameters.txt" >"$dir/log" 2>&1 || true
  tail -1 "$dir/time" | cut -d" " -f1 >"$dir/cpu"
  calls=$(tail -1 "$dir/time" | cut -d' ' -f2)
  what='peak kB'
else
  printf 'set pagination off\nbreak %s\ncommands 1\nsilent\ncontinue\nend\nrun\ninfo breakpoints\n' \
    "$objective" >"$dir/count.gdb"
  /usr/bin/time -f '%U' -o "$dir/cpu" gdb -batch -nx -x "$dir/count.gdb" --args "$program" \
    "$dir/parameters.txt" >"$dir/log" 2>&1 || true
  calls=$(grep -o 'already hit [0-9]* time' "$dir/log" | grep -o '[0-9]*' | head -1)
  what=calls
fi
xml="$dir/out/ResultParameters.xml"
get() { sed -n "s|.*<$1>\(.*\)</$1>.*|\1|p" "$xml" | head -1; }
# The sum of squares to ten digits from the scans' own rmsd (seven digits
# each; the report's SSR has six decimals, a hundred noise variances at 1e-4);
# the note a regularised fit ends the table with is no scan.
points=$(get RMSD-points)
ssr=$(awk -v n="$points" '/^#/ { next } { s += $2 * $2; k++ } END { if (k) printf "%.10g", s * n / k }' \
  "$dir/out/ScanRMSD.dat" 2>/dev/null)
printf '%s\t%s %s\tcpu %s s\t%s\tssr %s\trmsd %s\tmeniscus %s\tff0 %s\t%s\n' "$cell" "$what" \
  "${calls:-?}" "$(cat "$dir/cpu" 2>/dev/null || echo -)" "$(get FitConvergence)" "$ssr" "$(get RMSD)" \
  "$(get Meniscus)" "$(get FrictionalRatio)" "$(get FittingStepsText)"
