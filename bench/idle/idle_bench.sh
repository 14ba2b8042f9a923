#!/usr/bin/env bash
# Kavrel at rest against a minimal Qt window, both running at the same time:
# share of one processor and wake-ups a second over the same window of time,
# read from /proc (the process's user and system time from /proc/PID/stat,
# the voluntary and involuntary context switches of all its threads from
# /proc/PID/task/*/status).
#
#   idle_bench.sh [--build DIR] [--seconds N] [--settle N] [--cpu N] [--xvfb CPU]
#                 [--display N] [--scene lobby|table|both|hand|turns|pointer|first-deal]
#                 [--mover FILE]
#
# lobby: Kavrel logged in as a guest to a stand-in server of its own (free
#        ports, a scratch home), nothing else happening;
# table: Kavrel showing a saved game on its table (four hands, played cards,
#        no turn running), nothing else happening;
# hand:  Kavrel's main window in a running hand (idle_hand_window): only the
#        turn clock moving (a room table's turn); a single game's own turn
#        (a still "60", no clock moving); cards flying (with the frames drawn a second); the
#        pointer moving over a still table and over the minimal window, in
#        turns (needs an X server: --xvfb); the lobby after a hand and a
#        fresh lobby;
# turns: the hand scene's two turns alone (a room table's, the clock moving;
#        a single game's own, nothing moving).
# pointer: the hand scene's pointer alone.
# --mover: the idle_pointer_mover to run (by default the build's own), so
# that an older build is measured under the same pointer.
# first-deal: the longest frames of the session's first deal and of a second.
# Every program runs pinned to one processor (--cpu, default the last one)
# under the offscreen platform unless QT_QPA_PLATFORM says otherwise; with
# --xvfb the script starts an X server of its own pinned to processor CPU
# (3840 x 1080, Kavrel's window at its left, the minimal window at its
# right) and runs the programs on it, on display :N with --display (it must
# be free), else on a free one picked at random. The load average is printed
# with the figures.
set -euo pipefail

build="$(cd "$(dirname "$0")/../.." && pwd)/build"
seconds=30
settle=5
cpu=$(( $(nproc) - 1 ))
scene=both
xvfb_cpu=
xvfb_pid=
display=
mover=
while [ $# -gt 0 ]; do
    case "$1" in
    --xvfb) xvfb_cpu="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --scene) scene="$2"; shift 2 ;;
    --mover) mover="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
bin="$build/bin"
# Kavrel draws from the pictures beside its program: a build without them
# (only the benchmark's targets built) shows an empty table, whose frames
# cost next to nothing.
if [ ! -d "$bin/images" ]; then
    echo "no pictures in $bin (build the assets target)" >&2
    exit 2
fi
minimal="$build/bin/idle_minimal_window"
mover="${mover:-$bin/idle_pointer_mover}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$xvfb_cpu" ]; then
    if [ -z "$display" ]; then
        display=$(( 90 + RANDOM % 400 ))
        while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    elif [ -e "/tmp/.X11-unix/X$display" ]; then
        echo "display :$display is taken" >&2
        exit 2
    fi
    taskset -c "$xvfb_cpu" Xvfb ":$display" -screen 0 3840x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
fi
# Where the minimal window goes: right of Kavrel's window on the X server.
minimal_at=()
[ -n "$xvfb_cpu" ] && minimal_at=(2400 100)

# ticks of user + system time of the whole process
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# context switches of every thread of the process, one line per thread:
# thread id and count (threads come and go, so they are matched by id)
switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches/ { sum += $2 }
            END { print tid, sum + 0 }' "$task/status" 2>/dev/null || true
    done
}
# the switches between two listings: every thread's end count less its count
# at the start (0 for a thread that started in between)
switch_delta() {
    awk 'NR == FNR { start[$1] = $2; next } { sum += $2 - start[$1] } END { print sum + 0 }' "$1" "$2"
}
now_ns() { date +%s%N; }

# Waits until the file holds the text (or the process ended, or 120 s).
wait_for_text() {
    local file="$1" text="$2" pid="$3"
    for _ in $(seq 1200); do
        grep -q -- "$text" "$file" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Samples the given processes over the same $seconds and prints one line
# each: name, processor share in per cent, wake-ups a second.
sample() {
    local -a names=() ids=() ticks0=()
    while [ $# -gt 0 ]; do
        names+=("$1"); ids+=("$2"); shift 2
    done
    local start end i
    start=$(now_ns)
    for i in "${!ids[@]}"; do
        ticks0[$i]=$(cpu_ticks "${ids[$i]}"); switches "${ids[$i]}" > "$work/switches-$i-start"
    done
    sleep "$seconds"
    end=$(now_ns)
    local hz
    hz=$(getconf CLK_TCK)
    for i in "${!ids[@]}"; do
        local ticks switch
        ticks=$(cpu_ticks "${ids[$i]}"); switches "${ids[$i]}" > "$work/switches-$i-end"
        switch=$(switch_delta "$work/switches-$i-start" "$work/switches-$i-end")
        awk -v name="${names[$i]}" -v t="$((ticks - ticks0[$i]))" -v s="$switch" \
            -v ns="$((end - start))" -v hz="$hz" \
            'BEGIN { sec = ns / 1e9; printf "  %-24s %6.2f %% of a processor  %8.1f wake-ups/s\n", name, 100 * t / hz / sec, s / sec }'
    done
}

# Starts Kavrel (or the program kavrel_program names) pinned, with its data
# and settings below home and its output in $work/kavrel-NAME.log, and waits
# for the line text; kavrel_pid is its process. Without the line the script
# ends, saying failure and the output.
start_kavrel() {
    local home="$1" name="$2" text="$3" failure="$4"
    shift 4
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        taskset -c "$cpu" "${kavrel_program:-$bin/kavrel}" "$@" > "$work/kavrel-$name.log" 2>&1 &
    pids+=($!)
    kavrel_pid=$!
    if ! wait_for_text "$work/kavrel-$name.log" "$text" "$kavrel_pid"; then
        echo "$failure:" >&2; cat "$work/kavrel-$name.log" >&2; exit 1
    fi
}

# Starts the minimal window beside the running Kavrel, lets both settle, and
# prints the heading and both processes' figures (and the X server's, which
# takes what the two upload, with --xvfb).
sample_beside_minimal() {
    local name="$1" heading="$2"
    taskset -c "$cpu" "$minimal" "${minimal_at[@]}" > "$work/minimal-$name.log" 2>&1 &
    pids+=($!)
    minimal_pid=$!
    wait_for_text "$work/minimal-$name.log" "main window is open" "$minimal_pid"
    sleep "$settle"
    echo "$heading"
    sample "kavrel" "$kavrel_pid" "minimal Qt window" "$minimal_pid" ${xvfb_pid:+"X server" "$xvfb_pid"}
}

run_lobby() {
    local home="$work/lobby"
    mkdir -p "$home/server" "$home/data/quenlo/kavrelL" "$home/config/quenlo"
    "$bin/tessoran-server" --data "$home/server" --hash-iterations 1000 --port 0 --game-port 0 \
        --update-port 0 --update-folder "$home/server" --ports-file "$home/server/ports" \
        > "$work/server.log" 2>&1 &
    pids+=($!)
    local server=$!
    for _ in $(seq 600); do
        [ -s "$home/server/ports" ] && break
        kill -0 "$server" 2>/dev/null || { echo "tessoran-server did not start" >&2; exit 1; }
        sleep 0.1
    done
    local lobby update game
    read -r lobby update game < "$home/server/ports"
    "$bin/tessoran-server" --data "$home/server" --write-ca "$home/server/ca.pem" > /dev/null
    printf '{\n\t"TlsCaFile" : "%s"\n}\n' "$home/server/ca.pem" > "$home/config/quenlo/settings.json"
    printf '{"anonymous_host":"127.0.0.1","anonymous_port":%s,"update_host":"127.0.0.1","update_port":%s,"lobby_host":"127.0.0.1","lobby_port":%s,"areas":[{"caption":"bench","host":"127.0.0.1","port":%s}]}' \
        "$game" "$update" "$lobby" "$game" > "$home/data/quenlo/kavrelL/gameareas.json"
    start_kavrel "$home" lobby "(guest)" "Kavrel did not log in" kavrel-guest.json
    sample_beside_minimal lobby "Idle in the lobby (logged in as a guest), $seconds s, processor $cpu:"
    kill "$kavrel_pid" "$minimal_pid" "$server" 2>/dev/null || true
}

run_table() {
    local home="$work/table"
    mkdir -p "$home/data" "$home/config"
    # The sample game the saved-game writer makes (the replay tests pin it
    # byte for byte): four hands dealt and the plays of a whole hand.
    cp "$source_dir/fuzz/client/replay/corpus/writer-sample.qns" "$home/game.qns"
    start_kavrel "$home" table "main window is open" "Kavrel did not start" "$home/game.qns"
    # Kavrel reads the file before its window opens; a refused file leaves
    # an empty table, whose figures would say nothing about a saved game.
    if grep -q "file is refused" "$work/kavrel-table.log"; then
        echo "Kavrel refused the saved game, so the table would be empty:" >&2
        cat "$work/kavrel-table.log" >&2
        exit 1
    fi
    sample_beside_minimal table "Idle at a table (a saved game shown, no turn running), $seconds s, processor $cpu:"
    kill "$kavrel_pid" "$minimal_pid" 2>/dev/null || true
}

# Starts idle_hand_window in a state, pinned, with a scratch home; hand_pid
# is its process, its output $work/kavrel-hand-STATE.log.
start_hand_window() {
    local state="$1"
    shift
    local home="$work/hand-$state"
    mkdir -p "$home/data" "$home/config"
    kavrel_program="$bin/idle_hand_window" start_kavrel "$home" "hand-$state" "main window is open" \
        "idle_hand_window $state did not start" "$state" --program-folder "$bin" "$@"
    hand_pid=$kavrel_pid
}

# One state of the running table beside the minimal window; the window's
# own lines (frames a second) follow the figures.
run_hand_state() {
    local state="$1" heading="$2"
    start_hand_window "$state" --seconds $((settle + seconds + 15)) --measure "$seconds"
    kavrel_pid=$hand_pid
    sample_beside_minimal "$state" "$heading"
    wait "$hand_pid" 2>/dev/null || true
    sed -n -e 's/^frames/  kavrel frames/p' -e 's/^deals/  kavrel deals/p' "$work/kavrel-hand-$state.log"
    kill "$minimal_pid" 2>/dev/null || true
}

# The pointer moved from outside (idle_pointer_mover, pinned beside the X
# server) round an ellipse over a still table and round one over the minimal
# window, taking turns every 2 s for twice $seconds; each program's figures
# are counted over its own turns (and over the other's: at rest beside the
# pointer). Taking turns puts both under the pointer at the same times of
# the run: a machine busier in one half of it weighs on both alike, where
# one window after the other could differ by several times. The table's
# frames a second over the whole run follow. Needs an X server (--xvfb).
run_pointer() {
    if [ -z "$xvfb_cpu" ]; then
        echo "the pointer needs an X server (--xvfb CPU)" >&2
        return 0
    fi
    local turns=$((2 * seconds))
    taskset -c "$cpu" "$minimal" "${minimal_at[@]}" > "$work/minimal-pointer.log" 2>&1 &
    pids+=($!)
    minimal_pid=$!
    wait_for_text "$work/minimal-pointer.log" "main window is open" "$minimal_pid"
    # The table's frames are counted from when the pointer starts until a
    # few seconds after it stops (the window outlives the mover's last
    # reading of it even when the mover started late).
    start_hand_window still --seconds $((settle + turns + 4)) --measure $((turns + 4))
    sleep "$settle"
    echo "The pointer over a still table (Kavrel's) and over the minimal window, taking turns every 2 s," \
        "$seconds s over each, processor $cpu:"
    taskset -c "$xvfb_cpu" "$mover" --alternate 2 "$turns" \
        kavrel "$hand_pid" 200 200 1200 700 "minimal Qt window" "$minimal_pid" 2500 150 800 600 \
        > "$work/mover-pointer.log" 2>&1 || true
    wait "$hand_pid" 2>/dev/null || true
    grep -v "^pointer steps" "$work/mover-pointer.log" || true
    sed -n 's/^frames/  kavrel frames (both turns)/p' "$work/kavrel-hand-still.log"
    sed -n 's/^pointer steps/  pointer steps/p' "$work/mover-pointer.log"
    kill "$minimal_pid" 2>/dev/null || true
}

run_hand() {
    run_turns
    run_hand_state cards "Cards flying (deals one after another), $seconds s, processor $cpu:"
    run_pointer
    run_hand_state after-hand "The lobby after a hand, $seconds s, processor $cpu:"
    run_hand_state fresh "A fresh lobby (no hand yet), $seconds s, processor $cpu:"
}

run_turns() {
    run_hand_state clock "A running hand, only the turn clock moving, $seconds s, processor $cpu:"
    run_hand_state own-turn "A single game's own turn (a still \"60\", no clock moving), $seconds s, processor $cpu:"
}

run_first_deal() {
    local round
    for round in 1 2 3; do
        start_hand_window first-deal
        wait "$hand_pid" 2>/dev/null || true
        echo "First deal, round $round:"
        grep "deal:" "$work/kavrel-hand-first-deal.log" | sed 's/^/  /'
    done
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
case "$scene" in
lobby) run_lobby ;;
table) run_table ;;
both) run_lobby; run_table ;;
hand) run_hand ;;
turns) run_turns ;;
pointer) run_pointer ;;
first-deal) run_first_deal ;;
*) echo "unknown scene: $scene" >&2; exit 2 ;;
esac
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
