#!/usr/bin/env bash
# The README's before/after picture of the two renderings: a strong look of
# 17³ with cross-talk between the channels, written here, applied to the
# sample chart by teintelle-cli apply as the window applies it (left) and as
# its author made it, --faithful (right), side by side.
#
#   scripts/faithful-example.sh [build/default/bin] [docs/rendu-fidele.jpg]
#
# Needs imagemagick (convert) to put the two halves together.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/default/bin}
out=${2:-docs/rendu-fidele.jpg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each channel mixed from all three (red pulled by blue, green pushed away
# from red), then a steep S-curve: what the window's two corners along the
# cell's diagonal render least like the table.
awk 'function clip(x) { return x < 0 ? 0 : x > 1 ? 1 : x }
     function s(x) { return 1 / (1 + exp(-9 * (x - 0.5))) }
     BEGIN {
       n = 17; lo = s(0); hi = s(1)
       print "TITLE \"Croisement fort\""
       print "LUT_3D_SIZE " n
       for (b = 0; b < n; b++) for (g = 0; g < n; g++) for (r = 0; r < n; r++) {
         R = r / (n - 1); G = g / (n - 1); B = b / (n - 1)
         r2 = 1.25 * R - 0.45 * G + 0.30 * B
         g2 = -0.30 * R + 1.15 * G + 0.20 * B
         b2 = 0.45 * R - 0.35 * G + 0.85 * B
         printf "%.6f %.6f %.6f\n", clip((s(r2) - lo) / (hi - lo)), clip((s(g2) - lo) / (hi - lo)),
                clip((s(b2) - lo) / (hi - lo))
       }
     }' > "$work/Croisement fort.cube"

"$bin/teintelle-cli" check "$work/Croisement fort.cube" || true
"$bin/teintelle-cli" apply "$work/Croisement fort.cube" "$bin/Effets/Mire.jpg" -o "$work/decrit.png"
"$bin/teintelle-cli" apply "$work/Croisement fort.cube" "$bin/Effets/Mire.jpg" -o "$work/fidele.png" --faithful
convert "$work/decrit.png" -size 12x1 xc:white "$work/fidele.png" +append -resize 1400x -quality 88 "$out"
echo "$out"
