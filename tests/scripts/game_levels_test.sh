# How scripts/game-levels.sh judges a game folder's maps, with a stand-in
# viewer whose behaviour each map's name picks, over a game folder of two
# archives: maps/quiet.bsp is the largest in the first archive, but the
# second overrides it (as maps/QUIET.bsp) with a small one, so that the maps
# soaked are drift, leak and good. The stand-in draws grey, and:
#   glerrors  prints two "GL Error #" lines     closing  prints "GL errors: 7"
#   crash     dies of SIGSEGV                   failing  exits with status 1
#   void      6 % of its pixels the clear colour (over the limit)
#   silent    prints neither its "Brush entities:" nor its "Items:" line
#   edge      5 % exactly (within it)
#   drift     a picture that changes with the frame count
#   leak      holds memory in proportion to the frame count
#   good      holds as much once, on its first long run only (a noisy peak:
#             measured again, it passes)
# And without a viewer in the build folder the run records a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=$(mktemp -d /tmp/trv-game-levels-XXXXXX)
trap "[[ -n \${KEEP:-} ]] || rm -rf $work" EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir -p "$work/build" "$work/game" "$work/pak0/maps" "$work/pak1/maps"
for entry in quiet:5000 drift:3000 leak:2900 good:2800 glerrors:100 closing:100 crash:100 failing:100 \
    void:100 edge:100 silent:100; do
    head -c "${entry#*:}" /dev/zero >"$work/pak0/maps/${entry%:*}.bsp"
done
head -c 10 /dev/zero >"$work/pak1/maps/QUIET.bsp"
for pak in pak0 pak1; do
    (cd "$work/$pak" && cmake -E tar cf "$work/game/$pak.pk3" --format=zip maps)
done

cat >"$work/build/trv" <<'STANDIN'
#!/usr/bin/env bash
set -eu
while [[ $# -gt 0 ]]; do
    case $1 in
        --game | --time) shift 2 ;;
        --shot) shot=$2; shift 2 ;;
        --frames) frames=$2; shift 2 ;;
        maps/*.bsp) map=${1#maps/}; map=${map%.bsp}; shift ;;
        *) echo "unexpected argument $1" >&2; exit 2 ;;
    esac
done
clear_rows=0 grey=gray50
[[ $map == silent ]] || printf 'Brush entities: 0 drawn (0 doors, 0 platforms, 0 moving)\nItems: 0 drawn, 0 without a model\n'
case $map in
    glerrors) printf 'GL Error #1281(invalid value)\nGL Error #1282(invalid operation)\n' ;;
    closing) echo "GL errors: 7" ;;
    crash) kill -SEGV $$ ;;
    failing) exit 1 ;;
    void) clear_rows=36 ;;
    edge) clear_rows=30 ;;
    drift) grey=gray$((frames % 100)) ;;
    leak) held=$(head -c $((frames * 100000)) /dev/zero | tr '\0' x) ;;
    good)
        once=$(dirname "$0")/good-once
        if ((frames > 1000)) && [[ ! -e $once ]]; then
            touch "$once"
            held=$(head -c $((frames * 100000)) /dev/zero | tr '\0' x)
        fi
        ;;
esac
draw=()
((clear_rows == 0)) || draw=(-fill 'rgb(26,51,76)' -draw "rectangle 0,0 799,$((clear_rows - 1))")
convert -size 800x600 "xc:$grey" "${draw[@]}" "$shot"
STANDIN
chmod +x "$work/build/trv"

# The stand-in needs no display; the real one would run under Xvfb.
status=0
DISPLAY=:stand-in bash scripts/game-levels.sh "$work/build" "$work/game" "$work/out" >"$work/log" 2>&1 ||
    status=$?
[[ $status -ne 0 ]] || fail "exit status 0 with failed checks: $(cat "$work/log")"
expected="game level closing	failed
game level crash	failed
game level drift	passed
game level edge	passed
game level failing	failed
game level glerrors	failed
game level good	passed
game level leak	passed
game level QUIET	passed
game level silent	failed
game level void	failed
game levels: contact sheet	passed
soak drift: memory	passed
soak drift: picture	failed
soak good: memory	passed
soak good: picture	passed
soak leak: memory	failed
soak leak: picture	passed"
got=$(LC_ALL=C sort -f "$work/out/results")
[[ $got == "$expected" ]] || fail "results:"$'\n'"$got"$'\n'"--- log"$'\n'"$(cat "$work/log")"
for line in \
    "game level glerrors: exit 0, 2 GL errors, 0.0 % clear colour: failed (GL errors)" \
    "game level closing: exit 0, 7 GL errors, 0.0 % clear colour: failed (GL errors)" \
    "game level crash: crashed (signal 11), 0 GL errors, no picture: failed (crashed (signal 11), no picture)" \
    "game level failing: exit 1, 0 GL errors, no picture: failed (exit 1, no picture)" \
    "game level void: exit 0, 0 GL errors, 6.0 % clear colour: failed (clear colour over 5 %)" \
    "game level edge: exit 0, 0 GL errors, 5.0 % clear colour: passed" \
    "game level silent: exit 0, 0 GL errors, 0.0 % clear colour: failed (no Brush entities line, no Items line)"; do
    grep -qxF -- "$line" "$work/log" || fail "no line '$line' in:"$'\n'"$(cat "$work/log")"
done
grep -qE '^soak good: peak memory after 1200 frames against after 300 \(lower of two runs each\): .*: passed$' \
    "$work/log" || fail "no second measure of good's peak memory in:"$'\n'"$(cat "$work/log")"
[[ -s $work/out/contact-sheet.png ]] || fail "no contact sheet"

# No viewer: one failed check, not a crash of the script.
status=0
DISPLAY=:stand-in bash scripts/game-levels.sh "$work/none" "$work/game" "$work/out-none" >"$work/log" 2>&1 ||
    status=$?
[[ $status -eq 1 && $(cat "$work/out-none/results") == "game levels: viewer	failed" ]] ||
    fail "without a viewer: status $status, $(cat "$work/out-none/results" 2>&1)"$'\n'"$(cat "$work/log")"
echo "ok"
