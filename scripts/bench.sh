#!/usr/bin/env bash
# Measures the level renderer. Builds trv-bench and the level generator
# (RelWithDebInfo), writes the scaling levels into BUILD_DIR/levels (once;
# again when the generator changes), then runs trv-bench on the bundled level
# and on each scaling level with the straightforward path (ref), the batched
# one in the design's order (--design-order) and in its sorted order (the
# viewer's), unculled (--no-cull), and a renderer grouped by state, REPEAT
# times each (3 by default), and prints one table with each one's best
# median: other work on the machine only ever slows a run down. The sorted
# run also gives the CPU's own milliseconds per frame and the pixels that
# differ between the two orders (--compare-order). "turns" is the sorted
# renderer taking turns frame by frame with the grouped one in one process
# (--alternate: the grouped one culled the same way, the fair baseline;
# --alternate-unculled: the grouped one unculled): the median of its frame
# over the grouped frame beside it, as a median over the repeats. Less moved
# by the machine's other work than the ratio of separate runs' medians.
# A second table looks four ways from the spawn point of interleaved-10k and
# mixed-10k: draws, samples that passed the depth test, and turns. A third
# measures the game-shader levels (shaders-1k, shaders-10k: the scaling grids
# with 60 generated game shaders, in the game folder BUILD_DIR/levels/shaders):
# the GLSL programs linked, one pass per shader against one pass per stage
# (--multipass), separately and taking turns (--alternate-multipass: the
# median of the one-pass frame over the multipass frame beside it), and the
# time from the start of the load to the end of the first frame. A fourth
# gives what each view mode of the level maker's lens costs against the
# normal frame (--alternate-view), on the bundled level and three others.
#   scripts/bench.sh [BUILD_DIR] [FRAMES]      (defaults: build, 200)
#   SURFACES=all scripts/bench.sh ...          meshes and curved surfaces too
# Needs an X display; without DISPLAY it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
dir=${1:-build}
frames=${2:-200}
repeat=${REPEAT:-3}
# SURFACES=all: meshes and curved surfaces drawn too (--all-surfaces).
surfaces=""
[ "${SURFACES:-}" = all ] && surfaces=--all-surfaces

bash scripts/build.sh "$dir" --target trv-bench --target scalegen >/dev/null
levels=(scale-1k scale-10k scale-100k dense-100k mixed-10k interleaved-10k)
mkdir -p "$dir/levels"
shader_levels=(shaders-1k shaders-10k)
for l in "${levels[@]}" "${shader_levels[@]/#/shaders/maps/}"; do
    if [ ! -f "$dir/levels/$l.bsp" ] || [ "$dir/tools/scalegen" -nt "$dir/levels/$l.bsp" ]; then
        echo "generating the scaling levels into $dir/levels" >&2
        "$dir/tools/scalegen" "$dir/levels" >/dev/null
        break
    fi
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
field() { sed -n "s/.*[ ^]$2=\([0-9.]*\).*/\1/p" <<<" $1"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

fmt='%-15s %5s %6s %7s %7s %8s %6s %6s %6s %6s %7s %7s %7s %7s %7s %6s %6s %6s %6s %7s\n'
printf "$fmt" level MB faces visible passes triangles draws draws draws culled ref design sorted unculled grouped turns turns cpu pixels load
printf "$fmt" "" "" "" "" "" sent ref design sorted passes ms ms ms ms ms fair unculd ms differ ms
for path in data/maps/basin.bsp "${levels[@]/#/$dir/levels/}"; do
    [ "$path" = "${path%.bsp}" ] && path=$path.bsp
    declare -A median=() draws=()
    load="" visible="" passes="" faces="" triangles="" culled="" cpu="" differ="" turns=() unculled=()
    for ((r = 0; r < repeat; r++)); do
        for mode in ref design sorted nocull grouped turns turnsu; do
            case $mode in
                ref) flag=--reference ;;
                # Consecutive passes merged only.
                design) flag=--design-order ;;
                sorted) flag=--compare-order ;;
                nocull) flag=--no-cull ;;
                # A plain renderer grouped by state, unculled.
                grouped) flag="--grouped --no-cull" ;;
                turns) flag=--alternate ;;
                turnsu) flag=--alternate-unculled ;;
            esac
            line=$("$dir/trv-bench" "$path" --frames "$frames" $flag $surfaces --log "$log")
            if [ "$mode" = turns ]; then
                turns+=("$(field "$line" ratio)")
                continue
            fi
            if [ "$mode" = turnsu ]; then
                unculled+=("$(field "$line" ratio)")
                continue
            fi
            median[$mode]=$(min "${median[$mode]:-}" "$(field "$line" median_ms)")
            draws[$mode]=$(field "$line" draws)
            visible=$(field "$line" faces)
            passes=$(field "$line" passes)
            if [ "$mode" = sorted ]; then
                triangles=$(field "$line" triangles)
                culled=$(field "$line" culled)
                cpu=$(min "$cpu" "$(field "$line" cpu_ms)")
                differ=$(field "$line" pixels_differ)
            fi
            load=$(min "$load" "$(field "$line" load_ms)")
            faces=$(sed -n 's/.* loaded, \([0-9]*\) faces$/\1/p' "$log")
        done
    done
    size=$(awk -v b="$(stat -c %s "$path")" 'BEGIN { printf "%.1f", b / 1048576 }')
    mid() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }
    printf "$fmt" "$(basename "$path" .bsp)" "$size" "$faces" "$visible" "$passes" "$triangles" "${draws[ref]}" \
        "${draws[design]}" "${draws[sorted]}" "$culled" "${median[ref]}" "${median[design]}" "${median[sorted]}" \
        "${median[nocull]}" "${median[grouped]}" "$(mid "${turns[@]}")" "$(mid "${unculled[@]}")" "$cpu" "$differ" "$load"
    unset median draws
done

# The same spawn point looking four ways (--turn): how a view's order of
# drawing weighs against the grouped renderer's, culled the same way. Samples are those that
# passed the depth test (--count-samples): the order a renderer draws in
# decides how many of its fragments are shaded only to be drawn over.
echo
vfmt='%-15s %5s %7s %7s %9s %9s %7s\n'
printf "$vfmt" level turn draws draws samples samples turns
printf "$vfmt" "" deg sorted grouped sorted grouped fair
for level in interleaved-10k mixed-10k; do
    for heading in 0 90 180 270; do
        ratios=()
        for ((r = 0; r < repeat; r++)); do
            line=$("$dir/trv-bench" "$dir/levels/$level.bsp" --frames "$frames" --alternate --count-samples \
                --turn "$heading" $surfaces --log "$log")
            ratios+=("$(field "$line" ratio)")
        done
        grouped=$("$dir/trv-bench" "$dir/levels/$level.bsp" --frames 1 --warmup 0 --grouped \
            --turn "$heading" $surfaces --log "$log")
        turn=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')
        printf "$vfmt" "$level" "$heading" "$(field "$line" draws)" "$(field "$grouped" draws)" \
            "$(field "$line" samples)" "$(field "$line" grouped_samples)" "$turn"
    done
done

# Game shaders: one pass per shader against one pass per stage.
echo
sfmt='%-12s %6s %8s %8s %8s %9s %7s %8s %7s\n'
printf "$sfmt" level faces programs programs onepass multipass turns first load
printf "$sfmt" "" "" onepass multi ms ms ratio frame_ms ms
for level in "${shader_levels[@]}"; do
    onepass="" multipass="" first="" load="" ratios=() programs="" mprograms="" faces=""
    for ((r = 0; r < repeat; r++)); do
        for mode in onepass multipass turns; do
            case $mode in
                onepass) flag="" ;;
                multipass) flag=--multipass ;;
                turns) flag=--alternate-multipass ;;
            esac
            line=$("$dir/trv-bench" "maps/$level.bsp" --game "$dir/levels/shaders" --frames "$frames" $flag \
                $surfaces --log "$log")
            case $mode in
                onepass)
                    onepass=$(min "$onepass" "$(field "$line" median_ms)")
                    first=$(min "$first" "$(field "$line" to_first_frame_ms)")
                    load=$(min "$load" "$(field "$line" load_ms)")
                    programs=$(field "$line" programs)
                    faces=$(sed -n 's/.* loaded, \([0-9]*\) faces$/\1/p' "$log")
                    ;;
                multipass)
                    multipass=$(min "$multipass" "$(field "$line" median_ms)")
                    mprograms=$(field "$line" programs)
                    ;;
                turns) ratios+=("$(field "$line" ratio)") ;;
            esac
        done
    done
    turn=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')
    printf "$sfmt" "$level" "$faces" "$programs" "$mprograms" "$onepass" "$multipass" "$turn" "$first" "$load"
done

# The level maker's view modes, each taking turns frame by frame with the
# normal frame (--alternate-view): the median of the view's frame over the
# normal frame beside it, as a median over the repeats. A mode that costs
# no more than the normal frame reads 1.00 or less.
echo
mfmt='%-15s %8s %8s %8s %8s %8s\n'
printf "$mfmt" level normal lightmap fullbrt clusters overdraw
printf "$mfmt" "" ms ratio ratio ratio ratio
for path in data/maps/basin.bsp "$dir/levels/scale-10k.bsp" "$dir/levels/dense-100k.bsp" \
    "maps/shaders-10k.bsp --game $dir/levels/shaders"; do
    normal="" cells=()
    for mode in lightmap fullbright clusters overdraw; do
        ratios=()
        for ((r = 0; r < repeat; r++)); do
            # shellcheck disable=SC2086 # the path may carry its --game
            line=$("$dir/trv-bench" $path --frames "$frames" --alternate-view "$mode" $surfaces --log "$log")
            ratios+=("$(field "$line" ratio)")
            normal=$(min "$normal" "$(field "$line" median_ms)")
        done
        cells+=("$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')")
    done
    name=${path%% *}
    printf "$mfmt" "$(basename "$name" .bsp)" "$normal" "${cells[@]}"
done
