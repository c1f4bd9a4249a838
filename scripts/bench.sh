#!/usr/bin/env bash
# Measures the level renderer. Builds trv-bench and the level generator
# (RelWithDebInfo), writes the scaling levels into BUILD_DIR/levels (once;
# again when the generator changes), then runs trv-bench on the bundled level
# and on each scaling level with the straightforward path (ref), the normal
# one and a renderer grouped by state, taking turns, REPEAT times each (3 by
# default), and prints one table with each one's best median: other work on
# the machine only ever slows a run down. The normal renderer runs culled by
# the view frustum and unculled (--no-cull), and culled with its passes in
# the schedule's order (--no-reorder, "in order"); the grouped one is
# unculled. "turns" is the normal renderer taking turns frame by frame with
# the grouped one in one process (--alternate): the median of its frame over
# the grouped frame beside it, as a median over the repeats. Less moved by
# the machine's other work than the ratio of separate runs' medians.
# A second table looks four ways from the spawn point of mixed-10k and
# scale-10k: draws, samples that passed the depth test, and turns.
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
levels=(scale-1k scale-10k scale-100k dense-100k mixed-10k)
mkdir -p "$dir/levels"
for l in "${levels[@]}"; do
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

fmt='%-15s %6s %7s %7s %7s %8s %7s %7s %7s %7s %8s %8s %8s %8s %8s %7s %7s %7s %8s\n'
printf "$fmt" level MB faces visible passes triangles draws draws draws culled ref "in order" normal unculled grouped \
    normal/ turns ref/ load
printf "$fmt" "" "" "" "" "" sent ref "in ord." normal passes ms ms ms ms ms grouped "" normal ms
for path in data/maps/basin.bsp "${levels[@]/#/$dir/levels/}"; do
    [ "$path" = "${path%.bsp}" ] && path=$path.bsp
    declare -A median=() draws=()
    load="" visible="" passes="" faces="" triangles="" culled="" turns=()
    for ((r = 0; r < repeat; r++)); do
        for mode in ref inorder normal unculled grouped turns; do
            case $mode in
                ref) flag=--reference ;;
                # Consecutive passes merged only, none drawn with an earlier
                # draw of its state.
                inorder) flag=--no-reorder ;;
                normal) flag="" ;;
                unculled) flag=--no-cull ;;
                # The renderer grouped by state that the normal one is held
                # against culls nothing.
                grouped) flag="--grouped --no-cull" ;;
                turns) flag=--alternate ;;
            esac
            line=$("$dir/trv-bench" "$path" --frames "$frames" $flag $surfaces --log "$log")
            if [ "$mode" = turns ]; then
                turns+=("$(field "$line" ratio)")
                continue
            fi
            median[$mode]=$(min "${median[$mode]:-}" "$(field "$line" median_ms)")
            draws[$mode]=$(field "$line" draws)
            visible=$(field "$line" faces)
            passes=$(field "$line" passes)
            if [ "$mode" = normal ]; then
                triangles=$(field "$line" triangles)
                culled=$(field "$line" culled)
            fi
            load=$(min "$load" "$(field "$line" load_ms)")
            faces=$(sed -n 's/.* loaded, \([0-9]*\) faces$/\1/p' "$log")
        done
    done
    size=$(awk -v b="$(stat -c %s "$path")" 'BEGIN { printf "%.1f", b / 1048576 }')
    ratio=$(awk -v n="${median[normal]}" -v g="${median[grouped]}" 'BEGIN { printf "%.2f", n / g }')
    turn=$(printf '%s\n' "${turns[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')
    speedup=$(awk -v r="${median[ref]}" -v n="${median[normal]}" 'BEGIN { printf "%.1f", r / n }')
    printf "$fmt" "$(basename "$path" .bsp)" "$size" "$faces" "$visible" "$passes" "$triangles" "${draws[ref]}" \
        "${draws[inorder]}" "${draws[normal]}" "$culled" "${median[ref]}" "${median[inorder]}" "${median[normal]}" \
        "${median[unculled]}" "${median[grouped]}" "$ratio" "$turn" "$speedup" "$load"
    unset median draws
done

# The same spawn point looking four ways (--turn): how a view's order of
# drawing weighs against the grouped renderer's. Samples are those that
# passed the depth test (--count-samples): the order a renderer draws in
# decides how many of its fragments are shaded only to be drawn over.
echo
vfmt='%-15s %5s %7s %7s %9s %9s %7s\n'
printf "$vfmt" level turn draws draws samples samples turns
printf "$vfmt" "" deg normal grouped normal grouped ""
for level in mixed-10k scale-10k; do
    for heading in 0 90 180 270; do
        ratios=()
        for ((r = 0; r < repeat; r++)); do
            line=$("$dir/trv-bench" "$dir/levels/$level.bsp" --frames "$frames" --alternate --count-samples \
                --turn "$heading" $surfaces --log "$log")
            ratios+=("$(field "$line" ratio)")
        done
        grouped=$("$dir/trv-bench" "$dir/levels/$level.bsp" --frames 1 --warmup 0 --grouped --no-cull \
            --turn "$heading" $surfaces --log "$log")
        turn=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')
        printf "$vfmt" "$level" "$heading" "$(field "$line" draws)" "$(field "$grouped" draws)" \
            "$(field "$line" samples)" "$(field "$line" grouped_samples)" "$turn"
    done
done
