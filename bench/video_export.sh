# Video export speed: --render-video of a golden replay, as multiples of
# real time (the match's length over the time the export took, ffmpeg's
# encoding included), at 1x and at 5x, for each kind of file with sound.
#   bash bench/video_export.sh GAME REPLAY TICKS WORKDIR
game=$1 replay=$2 ticks=$3 work=$4
for scale in 1 5; do
    for kind in webm mp4; do
        t0=$(date +%s%N)
        env -u DISPLAY "$game" --home "$work" --render-video "$work/bench.$kind" "$replay" \
            --scale "$scale" || exit 1
        t1=$(date +%s%N)
        awk -v t="$ticks" -v ns=$((t1 - t0)) -v n="video_${kind}_${scale}x" \
            'BEGIN { printf "%s x %.2f\n", n, (t / 30) / (ns / 1e9) }'
    done
done
rm -f "$work"/bench.*
