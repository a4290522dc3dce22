# Shared by the scripts that drive a window on a virtual X display; sourced, not run.
# The caller sets `who` (the name its messages start with), `patience` (tenths of a second to wait for
# a window or a file: a program under Wine starts slower than a native one) and `layout`, the file the
# program was told in CLOUDCOVER_PRINT_LAYOUT to write where its controls are.

# Starts openbox and sets `wm` to its process id once it manages the screen.
start_openbox() {
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 50); do
        [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *window* ]] && break
        sleep 0.1
    done
}

# Prints the id of the first visible window whose title matches PATTERN, waiting for it. openbox now and
# then leaves a map request that reached it unhandled until its next event, so a root property is touched
# while waiting.
await_window() {
    local id
    for _ in $(seq "$patience"); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        xprop -root -f _CLOUDCOVER_WAKE 32c -set _CLOUDCOVER_WAKE 1
        sleep 0.1
    done
    echo "$who: no window titled $1 appeared" >&2
    return 1
}

# Waits until FILE exists (a run has written its outputs).
wait_for() {
    for _ in $(seq "$patience"); do
        [ -f "$1" ] && return 0
        sleep 0.1
    done
    echo "$who: $1 was not written" >&2
    return 1
}

# Clicks the control named CONTROL of the window WINDOW (its object name) whose X id is ID, at the centre
# the program gave for it, waiting until it has given one.
click_on() {
    local id=$1 window=$2 control=$3 centre=
    for _ in $(seq "$patience"); do
        centre=$(awk -v window="$window" -v control="$control" \
            '$1 == window && $2 == control { print $3, $4; exit }' "$layout" 2>/dev/null) || true
        [ -n "$centre" ] && break
        sleep 0.1
    done
    if [ -z "$centre" ]; then
        echo "$who: the program did not say where $control of $window is (see $layout)" >&2
        return 1
    fi
    # shellcheck disable=SC2086 # "X Y", two arguments
    xdotool mousemove --window "$id" $centre click 1
}
