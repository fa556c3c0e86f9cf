# Sourced by the benches that set the ledge against xpenguins on a desktop with a compositor.
# Under picom, penguins drawn on the root window are never shown (the compositor paints over the
# root), so they cost no compositing; drawn in a plain window of their own (`xpenguins --id`) they
# are shown and composited as the ledge is. This maps the window bench/raster-floor draws them in
# (RasterFloorBench's `window` mode): the root's depth, the desktop's blue, override-redirect, the
# whole width of the screen above a 40 px dock, made here with python3-xlib, so that no bench
# program needs building.
#
# penguins_shown_start <xpenguins> <work folder> <xpenguins arguments…>: maps the window, starts
# xpenguins drawing in it, and sets penguins_shown_pid (xpenguins) and penguins_shown_holder (the
# window's keeper); fails, starting nothing, if the window is not mapped within 5 s.
# penguins_shown_stop: ends both.
penguins_shown_start() {
  local penguins=$1 work=$2
  shift 2
  /usr/bin/python3 -c '
import signal
from Xlib import X, display
d = display.Display()
s = d.screen()
w = s.root.create_window(0, 0, s.width_in_pixels, s.height_in_pixels - 40, 0, X.CopyFromParent, X.InputOutput,
                         X.CopyFromParent, background_pixel=0x3a6ea5, override_redirect=1)
w.map()
d.sync()
print(f"window 0x{w.id:x}", flush=True)
signal.pause()
' >"$work/penguins-window" 2>/dev/null &
  penguins_shown_holder=$!
  local id= tries=0
  while [ -z "$id" ] && [ $((tries++)) -lt 50 ]; do
    id=$(awk '/^window/ { print $2 }' "$work/penguins-window")
    [ -n "$id" ] || sleep 0.1
  done
  if [ -z "$id" ]; then
    penguins_shown_stop
    return 1
  fi
  "$penguins" "$@" --id "$id" >"$work/penguins-shown.log" 2>&1 &
  penguins_shown_pid=$!
}
penguins_shown_stop() {
  local p
  for p in ${penguins_shown_pid:-} ${penguins_shown_holder:-}; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  penguins_shown_pid= penguins_shown_holder=
}
