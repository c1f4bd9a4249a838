#!/usr/bin/env bash
# Without a display the viewer says so, skips the frame loop, shuts down in
# order and exits with 0 instead of hanging. The same holds when a window
# opens but no usable GL context comes with it.
source "$(dirname "$0")/../support/e2e.sh"

# A display number nobody serves.
n=90
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done

echo "== no X server"
start_trv -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n"
wait_for_exit 60
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
[[ $(head -n 1 "$OUT") == "starting client loop" ]] || fail "stdout does not begin with 'starting client loop'"
expect_lines_in_order "Win32GL: Init:" "Win32GL: could not get Device Context" "Exiting Main Loop"
expect_stderr_line "Error: RegisterClassEx Failed!"
expect_stderr_line "Error: CreateWindowEx Failed!"
grep -q "Released" "$OUT" && fail "released a context that was never created"

echo "== a video driver without GL windows"
start_trv -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy DISPLAY=":$n"
wait_for_exit 60
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
expect_lines_in_order "Win32GL: could not get Device Context" "Exiting Main Loop"
expect_stderr_line "Error: CreateWindowEx Failed!"

# Off screen, SDL makes an EGL context that GLEW's GLX build cannot load
# entry points for: nothing may draw with it.
echo "== a context without entry points"
start_trv -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen DISPLAY=":$n"
wait_for_exit 60
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
grep -q "^glew Initialization Error: " "$OUT" || fail "no glew error line"
expect_lines_in_order "Win32GL: got Render Context" "Exiting Main Loop" \
    "Win32GL: Rendering Context Released." "Win32GL: Device Context Released."
