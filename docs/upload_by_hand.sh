# Sourced by the screenshot scripts: one upload through the window, driven with the mouse and the
# keyboard like a person would, in the window `window` (an X window id), with the simulated
# device's log in $work/sim.log.
#   upload_by_hand FILE_AS_TYPED SECONDS_PER_STEP

click() {  # a point of the window's client area
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep "$step"
}

upload_by_hand() {
  local file=$1
  step=$2
  click 196 42                      # Открыть
  xdotool type --delay 20 "$file"
  xdotool key Return
  sleep "$step"
  click 144 92                      # the port list's arrow: the list is rebuilt and drops down
  xdotool key Down Return
  sleep 0.5
  click 196 92                      # Старт
  for _ in $(seq 60); do
    grep -q . "$work/sim.log" && break
    sleep 0.5
  done
  sleep 1.5
}
