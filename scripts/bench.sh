#!/usr/bin/env bash
# Measures the level renderer. Builds trv-bench and the level generator
# (RelWithDebInfo), writes the scaling levels into BUILD_DIR/levels (once;
# again when the generator changes), then runs trv-bench on the bundled level
# and on each scaling level with the straightforward path (ref), the normal
# one and a renderer grouped by state, taking turns, REPEAT times each (3 by
# default), and prints one table with each one's best median: other work on
# the machine only ever slows a run down.
#   scripts/bench.sh [BUILD_DIR] [FRAMES]      (defaults: build, 200)
# Needs an X display; without DISPLAY it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
dir=${1:-build}
frames=${2:-200}
repeat=${REPEAT:-3}

bash scripts/build.sh "$dir" --target trv-bench --target scalegen >/dev/null
levels=(scale-1k scale-10k scale-100k dense-100k)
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

printf '%-15s %7s %7s %7s %7s %7s %7s %8s %8s %8s %7s %7s %8s\n' level MB faces visible passes \
    "draws" "draws" "ref" "normal" "grouped" "normal/" "ref/" "load"
printf '%-15s %7s %7s %7s %7s %7s %7s %8s %8s %8s %7s %7s %8s\n' "" "" "" "" "" ref normal ms ms ms grouped \
    normal ms
for path in data/maps/basin.bsp "${levels[@]/#/$dir/levels/}"; do
    [ "$path" = "${path%.bsp}" ] && path=$path.bsp
    declare -A median=() draws=()
    load="" visible="" passes="" faces=""
    for ((r = 0; r < repeat; r++)); do
        for mode in ref normal grouped; do
            case $mode in
                ref) flag=--reference ;;
                normal) flag="" ;;
                grouped) flag=--grouped ;;
            esac
            line=$("$dir/trv-bench" "$path" --frames "$frames" $flag --log "$log")
            median[$mode]=$(min "${median[$mode]:-}" "$(field "$line" median_ms)")
            draws[$mode]=$(field "$line" draws)
            visible=$(field "$line" faces)
            passes=$(field "$line" passes)
            load=$(min "$load" "$(field "$line" load_ms)")
            faces=$(sed -n 's/.* loaded, \([0-9]*\) faces$/\1/p' "$log")
        done
    done
    size=$(awk -v b="$(stat -c %s "$path")" 'BEGIN { printf "%.1f", b / 1048576 }')
    ratio=$(awk -v n="${median[normal]}" -v g="${median[grouped]}" 'BEGIN { printf "%.2f", n / g }')
    speedup=$(awk -v r="${median[ref]}" -v n="${median[normal]}" 'BEGIN { printf "%.1f", r / n }')
    printf '%-15s %7s %7s %7s %7s %7s %7s %8s %8s %8s %7s %7s %8s\n' "$(basename "$path" .bsp)" "$size" "$faces" \
        "$visible" "$passes" "${draws[ref]}" "${draws[normal]}" "${median[ref]}" "${median[normal]}" \
        "${median[grouped]}" "$ratio" "$speedup" "$load"
    unset median draws
done
