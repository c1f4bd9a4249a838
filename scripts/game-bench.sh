#!/usr/bin/env bash
# Measures the viewer on the game's own levels (scripts/install-game-data.sh),
# from each level's first two player starts:
#   1. every texture given an XML script with the lightmap shader
#      (data/scripts/wall.xml's material under each texture's name, in a
#      working folder of their own): the frame against a grouped renderer
#      culled the same way (--alternate) and an unculled one
#      (--alternate-unculled), taking turns frame by frame, with the samples
#      each shades per pixel;
#   2. the game's shaders: one pass per shader against one pass per stage
#      (--alternate-multipass), and the frame and samples in the game's own
#      order (--no-nearest-first);
#   3. the time from the start of the load to the end of the first frame on
#      the three largest maps, with the peak resident memory; with
#      BASELINE=path/to/an/older/trv-bench, that one too, taking turns, and
#      the ratio.
# Ratios are medians over REPEAT runs (3 by default).
#   scripts/game-bench.sh [BUILD_DIR] [FRAMES]     (defaults: build, 100)
# Needs an X display; without DISPLAY it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
dir=${1:-build}
frames=${2:-100}
repeat=${REPEAT:-3}
game=${GAME_DIR:-/usr/share/games/openarena/baseoa}
levels=(oa_thor ctf_compromise oa_dm4 aggressor)
largest=(ctf_compromise oa_thor oa_minia)
[ -d "$game" ] || { echo "no game folder $game (scripts/install-game-data.sh)" >&2; exit 1; }
bash scripts/build.sh "$dir" --target trv-bench >/dev/null
bench=$(realpath "$dir/trv-bench")

log=$(mktemp)
trap 'rm -f "$log"' EXIT
field() { sed -n "s/.*[ ^]$2=\([0-9.]*\).*/\1/p" <<<" $1"; }
mid() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }
spp() { awk -v s="$1" 'BEGIN { printf "%.2f", s / (800 * 600) }'; }

# The working folder of the XML views: each level's file, and a script for
# every texture it names (the names its loader could not open a script for).
work="$dir/game-bench"
mkdir -p "$work/maps" "$work/data/scripts" "$work/data/textures" "$work/data/shaders"
cp data/textures/wall.tga "$work/data/textures/"
cp data/shaders/lightmapped.vert data/shaders/lightmapped.frag "$work/data/shaders/"
for level in "${levels[@]}"; do
    if [ ! -s "$work/maps/$level.bsp" ]; then
        # The last archive holding it, as the search path takes it.
        for pk3 in "$game"/*.pk3; do
            unzip -p "$pk3" "maps/$level.bsp" >"$work/maps/$level.next" 2>/dev/null &&
                [ -s "$work/maps/$level.next" ] && mv "$work/maps/$level.next" "$work/maps/$level.bsp"
        done
        rm -f "$work/maps/$level.next"
    fi
    (cd "$work" && "$bench" "maps/$level.bsp" --frames 1 --warmup 0 --log "$log" >/dev/null)
    sed -n "s|^Could not open data/scripts/\(.*\)\.xml!$|\1|p" "$log" | while read -r name; do
        sed "s/name='wall'/name='$name'/" data/scripts/wall.xml >"$work/data/scripts/$name.xml"
    done
done

echo "Every texture an XML script with the lightmap shader"
xfmt='%-15s %5s %6s %7s %7s %8s %8s %7s %7s %7s\n'
printf "$xfmt" level start draws cpu samples frame grouped samples turns turns
printf "$xfmt" "" "" "" ms /pixel ms ms /pixel fair unculd
for level in "${levels[@]}"; do
    for start in 0 1; do
        fair=() unculled=() line=""
        for ((r = 0; r < repeat; r++)); do
            line=$(cd "$work" && "$bench" "maps/$level.bsp" --spawn "$start" --frames "$frames" --alternate \
                --count-samples --log "$log")
            fair+=("$(field "$line" ratio)")
            unculled+=("$(field "$(cd "$work" && "$bench" "maps/$level.bsp" --spawn "$start" --frames "$frames" \
                --alternate-unculled --log "$log")" ratio)")
        done
        printf "$xfmt" "$level" "$start" "$(field "$line" draws)" "$(field "$line" cpu_ms)" \
            "$(field "$line" samples_per_pixel)" "$(field "$line" median_ms)" "$(field "$line" grouped_median_ms)" \
            "$(spp "$(field "$line" grouped_samples)")" "$(mid "${fair[@]}")" "$(mid "${unculled[@]}")"
    done
done

echo
echo "The game's shaders"
gfmt='%-15s %5s %6s %7s %7s %8s %9s %7s %8s %8s\n'
printf "$gfmt" level start draws cpu samples onepass multipass turns "game's" "game's"
printf "$gfmt" "" "" "" ms /pixel ms ms ratio order_ms samples
for level in "${levels[@]}"; do
    for start in 0 1; do
        ratios=() line="" order=""
        for ((r = 0; r < repeat; r++)); do
            line=$("$bench" --game "$game" "maps/$level.bsp" --spawn "$start" --frames "$frames" \
                --alternate-multipass --count-samples --log "$log")
            ratios+=("$(field "$line" ratio)")
        done
        order=$("$bench" --game "$game" "maps/$level.bsp" --spawn "$start" --frames "$frames" --no-nearest-first \
            --count-samples --log "$log")
        printf "$gfmt" "$level" "$start" "$(field "$line" draws)" "$(field "$line" cpu_ms)" \
            "$(field "$line" samples_per_pixel)" "$(field "$line" median_ms)" "$(field "$line" multipass_ms)" \
            "$(mid "${ratios[@]}")" "$(field "$order" median_ms)" "$(field "$order" samples_per_pixel)"
    done
done

echo
echo "Time to first frame (--frames 1 --warmup 0), best of the runs"
tfmt='%-15s %-8s %8s %8s %9s %8s %9s %6s\n'
printf "$tfmt" level bench load first to_first compile peak ratio
printf "$tfmt" "" "" ms frame_ms frame_ms ms MiB ""
benches=("$bench")
[ -n "${BASELINE:-}" ] && benches=("$(realpath "$BASELINE")" "$bench")
for level in "${largest[@]}"; do
    declare -A best=() load=() first=() compile=() peak=()
    for ((r = 0; r < repeat; r++)); do
        for b in "${benches[@]}"; do
            line=$(/usr/bin/time -f "peak_kib=%M" "$b" --game "$game" "maps/$level.bsp" --frames 1 --warmup 0 \
                --log "$log" 2>&1)
            ttff=$(field "$line" to_first_frame_ms)
            if [ -z "${best[$b]:-}" ] || awk -v a="$ttff" -v b="${best[$b]}" 'BEGIN { exit !(a < b) }'; then
                best[$b]=$ttff
                load[$b]=$(field "$line" load_ms)
                first[$b]=$(field "$line" first_frame_ms)
                compile[$b]=$(field "$line" compile_ms)
            fi
            kib=$(grep -o 'peak_kib=[0-9]*' <<<"$line" | cut -d= -f2)
            [ -z "${peak[$b]:-}" ] || [ "$kib" -lt "${peak[$b]}" ] && peak[$b]=$kib
        done
    done
    for b in "${benches[@]}"; do
        name=now
        ratio=""
        if [ ${#benches[@]} -gt 1 ]; then
            [ "$b" = "${benches[0]}" ] && name=baseline ||
                ratio=$(awk -v a="${best[$b]}" -v b="${best[${benches[0]}]}" 'BEGIN { printf "%.2f", a / b }')
        fi
        printf "$tfmt" "$level" "$name" "${load[$b]}" "${first[$b]}" "${best[$b]}" "${compile[$b]}" \
            "$((peak[$b] / 1024))" "$ratio"
    done
    unset best load first compile peak
done
