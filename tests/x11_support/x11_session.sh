# A private X session for the X11 benchmarks and the soak: Xvfb on the first free display of
# :90–:99, openbox, and trayer as the tray host when it is installed. Sourced, not run:
#   source tests/x11_support/x11_session.sh; x11_session_start || exit 1; ...   (stopped on exit)
# Sets DISPLAY. Needs: xvfb, openbox (Debian); trayer and x11-utils (xprop) are used if present.

x11_session_pids=()

x11_session_stop() {
    local index
    for ((index = ${#x11_session_pids[@]} - 1; index >= 0; index--)); do
        kill "${x11_session_pids[index]}" 2>/dev/null || true
    done
    for pid in "${x11_session_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    x11_session_pids=()
}

x11_session_start() {
    local missing=()
    command -v Xvfb >/dev/null || missing+=(xvfb)
    command -v openbox >/dev/null || missing+=(openbox)
    if [ ${#missing[@]} -ne 0 ]; then
        echo "x11 session: missing ${missing[*]} (Debian: apt-get install ${missing[*]})" >&2
        return 1
    fi
    trap x11_session_stop EXIT
    local number pid
    for number in 90 91 92 93 94 95 96 97 98 99; do
        [ -e "/tmp/.X${number}-lock" ] && continue
        [ -e "/tmp/.X11-unix/X${number}" ] && continue
        Xvfb ":${number}" -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X${number}" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X${number}" ]; then
            x11_session_pids+=("$pid")
            export DISPLAY=":${number}"
            break
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ ${#x11_session_pids[@]} -eq 0 ]; then
        echo "x11 session: no free display in :90–:99" >&2
        return 1
    fi
    openbox >/dev/null 2>&1 &
    x11_session_pids+=($!)
    if command -v xprop >/dev/null; then
        for _ in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
        done
    else
        sleep 1
    fi
    if command -v trayer >/dev/null; then
        trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
            --SetPartialStrut true >/dev/null 2>&1 &
        x11_session_pids+=($!)
        sleep 0.3
    fi
    echo "x11 session: DISPLAY=${DISPLAY} with openbox$(command -v trayer >/dev/null && echo ' and trayer')" >&2
}
