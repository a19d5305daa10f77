#!/bin/sh
# A stand-in for zenity on PATH: appends its arguments, one a line with a blank line after
# them, to $FAKE_ZENITY_LOG and answers as $FAKE_ZENITY_MODE says: "path" prints
# $FAKE_ZENITY_PATH, "cancel" exits 1, "fail" exits 5 and "crash" ends on a signal.
for a in "$@"; do printf '%s\n' "$a" >> "$FAKE_ZENITY_LOG"; done
printf '\n' >> "$FAKE_ZENITY_LOG"
case "$FAKE_ZENITY_MODE" in
  path) printf '%s\n' "$FAKE_ZENITY_PATH"; exit 0 ;;
  cancel) exit 1 ;;
  crash) kill -SEGV $$ ;;
  *) exit 5 ;;
esac
