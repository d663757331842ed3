#!/bin/bash
# The gallery's figures (bench/README.md, "Gallery"), beside teintelle-cli
# sheet on the same folders and photo, in one run:
#   bench/window/gallery_run.sh build/default
# Makes under $TMPDIR (default /tmp) a 24 MP photo (the sample chart scaled to
# 6000 x 4000 with grain, by ffmpeg) and folders of 24, 100 and 10,000
# effects of size 33 (hard links to the eight sample looks, so the large
# folder costs no disk). Runs the window on Xvfb when there is a display
# server to be had, offscreen otherwise.
set -euo pipefail
build=${1:?usage: gallery_run.sh BUILD_DIR}
bin=$(realpath "$build/bin")
bench=$(realpath "$build/bench/window/bench_gallery")
work=${TMPDIR:-/tmp}/teintelle-bench-gallery
mkdir -p "$work"
export XDG_CONFIG_HOME=$work/config # the gallery's default place and size
rm -rf "$XDG_CONFIG_HOME"

photo=$work/photo24.jpg
[ -f "$photo" ] || ffmpeg -loglevel error -i "$bin/Effets/Mire.jpg" -vf "scale=6000:4000,noise=alls=24:allf=t" -q:v 2 "$photo"

looks=("$bin"/Effets/33/*.cube)
for count in 24 100 10000; do
  folder=$work/effets$count
  if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    for ((i = 0; i < count; i++)); do
      ln "${looks[i % 8]}" "$folder/$(printf 'effet%05d.cube' "$i")"
    done
  fi
done

run_window() {
  if command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}

for count in 24 100 10000; do
  folder=$work/effets$count
  echo "== $count effects"
  extra=() size=160
  # A sheet of 10,000 cells of 160 pixels would pass the surface's limit.
  [ "$count" = 10000 ] && extra=(--scroll) size=64
  run_window /usr/bin/time -o "$work/time" -f "gallery process: %e s wall, %U s user, %S s sys, %M KiB peak" \
    "$bench" "$folder" "$photo" "${extra[@]}" 2> /dev/null
  cat "$work/time"
  /usr/bin/time -o "$work/time" -f "teintelle-cli sheet --size $size: %e s wall, %U s user, %S s sys, %M KiB peak" \
    "$bin/teintelle-cli" sheet "$folder" "$photo" -o "$work/sheet$count.png" --size "$size" > /dev/null 2>&1
  cat "$work/time"
done
