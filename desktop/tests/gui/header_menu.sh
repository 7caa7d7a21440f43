#!/usr/bin/env bash
# The settings menu in a real window: switch to Deutsch and to Dark (the header, its text and the
# settings file follow), send feedback with no mail program (nothing happens, nothing is logged), open
# the three windows at once, in German and dark, then in English and light; screenshots of each state.
# Usage: header_menu.sh PATH_OF_TAVIMORO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
gui_begin header_menu

# Where the menu's items are, in window coordinates: the rows have the same heights in every language,
# and every item starts at the menu's left edge.
SETTINGS=(45 24)
ENGLISH=(60 78)
ESPANOL=(60 99)
FRANCAIS=(60 120)
PORTUGUES=(60 141)
DEUTSCH=(60 162)
LIGHT=(50 229)
DARK=(50 250)
I_LIKE_IT=(62 301)
TIPS=(60 341)
ABOUT=(60 374)
LICENSES=(60 407)

settings_file() { echo "$XDG_DATA_HOME/Brennwick/Tavimoro/settings.json"; }
setting() { grep -o "\"$1\": \"[^\"]*\"" "$(settings_file)" 2>/dev/null | sed 's/.*: "//; s/"$//'; }
# The frame that takes a click writes the file, a moment after the click.
wait_setting() {  # KEY VALUE
  local i
  for i in $(seq 50); do
    [[ $(setting "$1") == "$2" ]] && return 0
    sleep 0.1
  done
  gui_fail "$1 is not saved as $2: $(cat "$(settings_file)" 2>/dev/null)"
}

# Whether the text in a region of a screenshot is drawn in colour TEXT over BACKGROUND: its most
# covered pixel must be TEXT blended over BACKGROUND, by one coverage for all three channels. (Small
# anti-aliased text never covers a pixel fully, so TEXT itself may not appear.)
text_colour_is() {  # SHOT X Y WIDTH HEIGHT TEXT BACKGROUND
  local ox oy
  read -r ox oy < <(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
  convert "$GUI_ARTIFACTS/$1.png" -crop "$4x$5+$((ox + $2))+$((oy + $3))" +repage -depth 8 txt:- |
    python3 -c '
import re, sys
text, back = (tuple(int(h[i:i + 2], 16) for i in (0, 2, 4)) for h in sys.argv[1:3])
pixels = [tuple(int(h[i:i + 2], 16) for i in (0, 2, 4)) for h in re.findall(r"#([0-9A-Fa-f]{6})", sys.stdin.read())]
far = max(pixels, key=lambda p: sum(abs(a - b) for a, b in zip(p, back)))
cover = [(f - b) / (t - b) for f, t, b in zip(far, text, back) if abs(t - b) > 40]
ok = min(cover) > 0.5 and max(cover) - min(cover) < 0.05
print("most covered pixel %02X%02X%02X, coverage %s" % (far + (["%.2f" % c for c in cover],)), file=sys.stderr)
sys.exit(0 if ok else 1)' "$6" "$7"
}

# Clicks "Settings" and waits until the menu has changed the spot inside it: on a slow machine the
# next click would otherwise land before the menu is there.
menu() {
  local before i
  before=$(gui_pixel "${MENU_SPOT[@]}")
  gui_click "${SETTINGS[@]}"
  for i in $(seq 50); do
    [[ $(gui_pixel "${MENU_SPOT[@]}") != "$before" ]] && break
    sleep 0.1
  done
  sleep 0.2
}

gui_start_app
# The splash shows the window background; the header strip comes after it.
gui_wait_pixel 40 5 FFFFFF 20
# A spot inside the open menu, left of its items, over the window background when it is closed.
MENU_SPOT=(30 200)

# 1. The menu in English and light: the "Settings" text in its colour on the white strip.
menu
gui_shot 1-menu-en-light
text_colour_is 1-menu-en-light 18 10 70 28 1D2A4A F3F7FF || gui_fail "the Settings text is not 1D2A4A"

# 2. Each language in turn, saved at once; the menu stays open.
for item in ESPANOL:Es FRANCAIS:Fr PORTUGUES:Pt; do
  declare -n at=${item%%:*}
  gui_click "${at[@]}"
  wait_setting lang "${item##*:}"
  sleep 0.3
  gui_shot "2-menu-${item##*:}-light"
done

# Deutsch: saved, and the menu stays open with its texts in German.
gui_click "${DEUTSCH[@]}"
wait_setting lang De
sleep 0.3
gui_shot 2-menu-De-light
[[ $(gui_pixel "${MENU_SPOT[@]}") == FFFFFF ]] || gui_fail "the menu closed on choosing a language"
# The German button is wider than "Settings": its text reaches past where the English one ended.
text_colour_is 2-menu-De-light 86 12 30 22 1D2A4A F3F7FF || gui_fail "the header did not change to German"

# 3. Dark: the strip, the window background and the text colours switch; saved.
gui_click "${DARK[@]}"
wait_setting theme Dark
gui_wait_pixel 600 5 22293E 5
gui_wait_pixel 1200 700 161B2B 5
gui_shot 3-menu-de-dark
text_colour_is 3-menu-de-dark 18 10 110 28 E8EEFF 161B2B || gui_fail "the Settings text is not E8EEFF in the dark"
[[ $(gui_pixel "${MENU_SPOT[@]}") == 22293E ]] || gui_fail "the menu closed on choosing a look"

# 4. Feedback without a mail program: the menu closes, nothing is logged, no window opens.
lines=$(wc -l <"$GUI_LOG")
gui_click "${I_LIKE_IT[@]}"
sleep 1
[[ $(wc -l <"$GUI_LOG") == "$lines" ]] || gui_fail "sending feedback wrote to the log: $(tail -n 2 "$GUI_LOG")"
[[ $(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l) -le 1 ]] || gui_fail "a window other than ours opened"
gui_shot 4-after-feedback
[[ $(gui_pixel "${MENU_SPOT[@]}") == 161B2B ]] || gui_fail "the menu stayed open after the feedback button"

# 5. The three windows at once, in German and dark.
for item in TIPS ABOUT LICENSES; do
  menu
  declare -n at=$item
  gui_click "${at[@]}"
done
sleep 0.5
gui_shot 5-windows-de-dark

# 6. And light, all three still open, in the other four languages.
menu
gui_click "${LIGHT[@]}"
gui_key Escape
gui_wait_pixel 600 5 FFFFFF 5
for item in FRANCAIS:fr PORTUGUES:pt ESPANOL:es ENGLISH:en; do
  menu
  declare -n at=${item%%:*}
  gui_click "${at[@]}"
  gui_key Escape
  sleep 0.3
  gui_shot "6-windows-${item##*:}-light"
done
wait_setting lang En
wait_setting theme Light

# 7. The licences scrolled down to the component table, drawn as columns.
xdotool mousemove --window "$GUI_WINDOW" 300 300
sleep 0.2
xdotool click --repeat 9 --delay 50 5
sleep 0.5
gui_shot 7-licenses-components

gui_close_app
grep -q ERROR "$GUI_LOG" && gui_fail "an error in the log"
echo "header menu test passed"
