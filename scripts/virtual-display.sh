# Sourced by the scripts that need an X server of their own.
#
# start_virtual_display starts Xvfb on a free display, exports DISPLAY and
# sets virtual_display_pid. It has no key repeat: a key that a busy machine
# holds a moment too long must not act twice.
start_virtual_display() {
  local n
  for n in $(seq 90 199); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -ardelay 600000 -noreset >/dev/null 2>&1 &
  virtual_display_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
}
