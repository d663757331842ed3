#!/usr/bin/env bash
# The faithful rendering beside the described one and beside ffmpeg's
# tetrahedral lut3d on the same .cube files and the same picture, in one
# session:
#
#   bench/lut/run_faithful_peers.sh [path/to/bench_lut]
#
# Needs (for benchmarking only): ffmpeg, mate-backgrounds, bc.
# ffmpeg's application: FRAMES frames of the 1500 x 1000 picture through
# lut3d=interp=tetrahedral with -threads 1 -filter_threads 1, minus the same
# run with -vf null (its decoding, looping and conversions), minus one load
# of the table (measured as in run_peers.sh: ten lut3d instances on a 2 x 2
# frame minus none), divided by FRAMES. Runs alternate filter and null, RUNS
# pairs; medians of wall and of CPU (user + system) time.
set -euo pipefail
cd "$(dirname "$0")/../.."
BENCH=${1:-build/default/bench/lut/bench_lut}
RUNS=${RUNS:-5}
FRAMES=${FRAMES:-40}
export TEINTELLE_BENCH_DIR=${TEINTELLE_BENCH_DIR:-/tmp/teintelle-bench-lut}
DIR=$TEINTELLE_BENCH_DIR
FFMPEG=(ffmpeg -hide_banner -nostdin -v error -threads 1 -filter_threads 1)

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# $(ffmpeg -version | head -1)"

echo "## Teintelle (median of $RUNS): the author's reading, the faithful kernel's paths, the road and the application of both renderings"
"$BENCH" --benchmark_filter='ReadAuthorCube|ReadCube|FaithfulPath|EffectRoad|EffectApply' \
  --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median|^Benchmark'

# "wall cpu" seconds of one run of a command.
timed() {
  local timing
  timing=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  read -r real user sys <<<"$timing"
  echo "$real $(echo "$user + $sys" | bc -l)"
}
median() { sort -g | sed -n "$(( (RUNS + 1) / 2 ))p"; }
run_ffmpeg() { "${FFMPEG[@]}" "$@" -f null -; }

photo="$DIR/photo-1500x1000.bgra"
input=(-f rawvideo -pix_fmt bgra -s 1500x1000 -stream_loop $((FRAMES - 1)) -i "$photo")
tiny=(-f lavfi -i color=c=gray:size=2x2:duration=0.04:rate=25)
echo "## ffmpeg lut3d tetrahedral, one thread, ms per 1500 x 1000 frame (paired with -vf null, one load taken out)"
for n in 17 33 65; do
  file="$DIR/grade-$n.cube"
  chain=$(printf "lut3d=file=$file,%.0s" $(seq 10)); chain=${chain%,}
  loads_w=() loads_c=() apply_w=() apply_c=()
  for _ in $(seq "$RUNS"); do
    read -r lw lc < <(timed run_ffmpeg "${tiny[@]}" -vf "$chain")
    read -r nw nc < <(timed run_ffmpeg "${tiny[@]}" -vf null)
    loads_w+=("$(echo "($lw - $nw) / 10" | bc -l)"); loads_c+=("$(echo "($lc - $nc) / 10" | bc -l)")
    read -r fw fc < <(timed run_ffmpeg "${input[@]}" -vf "lut3d=file=$file:interp=tetrahedral")
    read -r zw zc < <(timed run_ffmpeg "${input[@]}" -vf null)
    apply_w+=("$(echo "$fw - $zw" | bc -l)"); apply_c+=("$(echo "$fc - $zc" | bc -l)")
  done
  lw=$(printf '%s\n' "${loads_w[@]}" | median); lc=$(printf '%s\n' "${loads_c[@]}" | median)
  aw=$(printf '%s\n' "${apply_w[@]}" | median); ac=$(printf '%s\n' "${apply_c[@]}" | median)
  printf "ffmpeg tetrahedral %2d^3: load %.1f ms wall, %.1f ms cpu; per frame %.2f ms wall (%.1f Mpixel/s), %.2f ms cpu (%.1f Mpixel/s)\n" \
    "$n" "$(echo "$lw * 1000" | bc -l)" "$(echo "$lc * 1000" | bc -l)" \
    "$(echo "($aw - $lw) * 1000 / $FRAMES" | bc -l)" "$(echo "$FRAMES * 1.5 / ($aw - $lw)" | bc -l)" \
    "$(echo "($ac - $lc) * 1000 / $FRAMES" | bc -l)" "$(echo "$FRAMES * 1.5 / ($ac - $lc)" | bc -l)"
done
