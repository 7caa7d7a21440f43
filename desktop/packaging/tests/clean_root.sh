#!/usr/bin/env bash
# The Debian package on a machine where nothing else is installed: a minbase Debian 12 root made with
# debootstrap, the .deb installed there with apt (without Recommends, so Depends alone must do), the
# app started in it under Xvfb with a photo until the editor shows and the open dialog comes up,
# tavimoro-cli run on the photo, and then `apt remove` and `autoremove` leave the root with exactly
# the packages and files it had before.
#
# The fresh root is kept as a tarball outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/tavimoro/
# clean-root, with apt's downloaded packages beside it, so a second run downloads next to nothing; the
# tarball is made again once it is a week old. The mirror is the one the machine's own apt uses.
# Needs root (chroot, mounts in a mount namespace of its own).
# Usage: clean_root.sh BUILD_DIR SANITIZED    (77 = skipped; under CI=true what is missing fails instead)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# ---- inside the mount namespace: every mount made here ends with it ----
if [[ ${1:-} == --prepare || ${1:-} == --check ]]; then
  mode=$1 root=$2 archives=$3
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mkdir -p "$root/var/cache/apt/archives"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  apt_in() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 \
      apt-get -q -o APT::Sandbox::User=root -o Dpkg::Use-Pty=0 "$@"
  }
  # A machine set up today is up to date: the package's dependencies must not pull in upgrades that
  # would then look like leftovers.
  if [[ $mode == --prepare ]]; then
    apt_in update && apt_in -y dist-upgrade
    exit
  fi
  deb=$4 photo=$5 faces=$6 artifacts=$7
  fail() { echo "FAIL: $*" >&2; exit 1; }
  packages() { chroot "$root" dpkg-query -W -f '${Package} ${Version}\n' | sort; }
  # Every path of the root but the caches, logs and apt's and dpkg's own records, and what the maintainer
  # scripts of dependencies (dbus adding its user, systemd's tmpfiles) leave on any Debian system.
  files() {
    chroot "$root" find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
      -o -path /root -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \
      -o -path /var/lib/systemd -o -path /var/lib/private -o -path /etc/machine-id -o -path /etc/mtab \
      -o -path '/etc/*-' \) -prune -o -print | sort
  }

  { apt_in update && apt_in -y dist-upgrade; } >"$artifacts/apt-update.log" 2>&1 || {
    cat "$artifacts/apt-update.log"
    fail "apt-get update or dist-upgrade failed"
  }
  packages >"$artifacts/packages-before.txt"
  files >"$artifacts/files-before.txt"
  cp "$deb" "$root/tmp/tavimoro.deb"
  cp "$photo" "$root/tmp/portrait.jpg"
  apt_in install -y --no-install-recommends /tmp/tavimoro.deb >"$artifacts/apt-install.log" 2>&1 || {
    tail -n 40 "$artifacts/apt-install.log"
    fail "apt-get install of the package failed"
  }
  echo "installed after $SECONDS s with $(($(packages | wc -l) - $(wc -l <"$artifacts/packages-before.txt"))) packages it needs"
  [[ -f $root/usr/share/bash-completion/completions/tavimoro-cli ]] || fail "no bash completion for tavimoro-cli"

  # The command-line tool on the photo; 4 is "written, but the photo needs a look".
  chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root \
    tavimoro-cli --json --online /tmp/online.jpg /tmp/portrait.jpg >"$artifacts/cli.json" 2>"$artifacts/cli.err" ||
    [[ $? == 4 ]] || { cat "$artifacts/cli.json" "$artifacts/cli.err"; fail "tavimoro-cli failed"; }
  grep -Eq "\"faces\": *$faces," "$artifacts/cli.json" || { cat "$artifacts/cli.json"; fail "tavimoro-cli did not find $faces face(s)"; }
  [[ $(head -c 3 "$root/tmp/online.jpg" | od -An -tx1 | tr -d ' ') == ffd8ff ]] || fail "tavimoro-cli wrote no JPEG"

  # The app, as a user starts it from a terminal: a plain environment with a display and a home.
  source "$here/../../tests/gui/lib.sh"
  gui_begin clean_root
  GUI_ARTIFACTS=$artifacts
  mkdir -p "$root/tmp/.X11-unix" "$root/root"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  GUI_LOG=$root/root/.local/share/Brennwick/Tavimoro/logs/tavimoro.log
  timeout -k 5 300 chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root DISPLAY="$DISPLAY" \
    tavimoro /tmp/portrait.jpg >"$GUI_WORK/app.out" 2>&1 &
  GUI_PID=$!
  GUI_WINDOW=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tavimoro$' | head -n 1 || true)
  [[ -n $GUI_WINDOW ]] || gui_fail "no window appeared (a library the package does not depend on?)"
  gui_wait_log "INFO  photo [0-9]+x[0-9]+, faces found: $faces\$" 60
  # The editor shows the photo: past the splash, and far more colours on the screen than the flat start
  # screen's thousand or so (about 4000 with the drawn portrait, 150,000 with a real photo).
  gui_wait_pixel 6 6 FFFFFF 30
  colours=0
  for _ in $(seq 40); do
    sleep 0.5
    gui_shot editor
    colours=$(convert "$artifacts/editor.png" -format %k info:)
    ((colours > 2500)) && break
  done
  ((colours > 2500)) || gui_fail "the editor does not show the photo ($colours colours in the window)"
  echo "editor shown after $SECONDS s ($colours colours)"
  # The open dialog is GTK's: its libraries, schemas and icons are there.
  gui_key ctrl+o
  dialog=$(gui_wait_window 'Open a photo' 20)
  sleep 0.5
  gui_shot open-dialog
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  sleep 0.5
  gui_close_app
  grep -q ERROR "$GUI_LOG" && gui_fail "an error in the log"
  umount "$root/tmp/.X11-unix"

  # Removing it leaves the root as it was.
  chroot "$root" dpkg -L tavimoro >"$artifacts/package-files.txt"
  apt_in remove -y tavimoro >"$artifacts/apt-remove.log" 2>&1 || { cat "$artifacts/apt-remove.log"; fail "apt-get remove failed"; }
  apt_in autoremove --purge -y >>"$artifacts/apt-remove.log" 2>&1 || { cat "$artifacts/apt-remove.log"; fail "apt-get autoremove failed"; }
  [[ -z $(chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}' tavimoro 2>/dev/null | tr -d ' un') ]] ||
    fail "tavimoro is still known to dpkg: $(chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}' tavimoro)"
  while read -r file; do
    [[ -e $root$file && ! -d $root$file ]] && fail "$file is still there after apt remove"
  done <"$artifacts/package-files.txt"
  packages >"$artifacts/packages-after.txt"
  diff "$artifacts/packages-before.txt" "$artifacts/packages-after.txt" || fail "the packages differ from before the install"
  files >"$artifacts/files-after.txt"
  diff "$artifacts/files-before.txt" "$artifacts/files-after.txt" || fail "files differ from before the install"
  echo "removed without a trace"
  # The shared download cache keeps only what the mirror still serves.
  apt_in autoclean >/dev/null 2>&1 || true
  exit 0
fi

# ---- on the machine ----
build=$1
if [[ ${2:-0} == 1 ]]; then
  echo "skipped: this is a sanitizer build, whose programs are never shipped; the normal build makes the package"
  exit 77
fi
skip() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $*" >&2
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
[[ $(id -u) == 0 ]] || skip "needs root, for debootstrap, chroot and mounts"
for tool in debootstrap unshare chroot Xvfb xdotool import "${CPACK:-cpack}"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (./dev.sh test installs it)"
done
unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"

# The machine's own Debian mirrors, as "URI SUITE", from one-line and deb822 sources.
mirrors() {
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++; print $i, $(i + 1) }'
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -f $file ]] || continue
      awk -v RS= '{
        types = uris = suites = ""; enabled = 1
        n = split($0, lines, "\n")
        for (l = 1; l <= n; l++) {
          if (lines[l] ~ /^#/) continue
          split(lines[l], kv, ":"); key = tolower(kv[1]); value = substr(lines[l], length(kv[1]) + 2)
          if (key == "types") types = value; else if (key == "uris") uris = value
          else if (key == "suites") suites = value; else if (key == "enabled" && value ~ /no/) enabled = 0
        }
        if (!enabled || types !~ /(^|[ \t])deb([ \t]|$)/) next
        nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
        for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) if (u[a] != "" && s[b] != "") print u[a], s[b]
      }' "$file"
    done
  } | awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u
}
sources=$(mirrors)
main_mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")
[[ -n $main_mirror ]] || skip "apt on this machine has no bookworm mirror to build the root from"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavimoro/clean-root
mkdir -p "$cache/archives/partial"
base=$cache/bookworm-minbase.tar
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavimoro-clean-root.XXXXXX")
# The namespaces are gone by the time this runs, so nothing mounted is under the root any more; the
# removal stays on the scratch file system all the same.
trap 'rm -rf --one-file-system "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
started=$SECONDS

# One run at a time uses the cache: apt refuses a download folder that another apt holds.
exec 8>"$cache/lock"
flock 8
if [[ ! -s $base || -n $(find "$base" -mtime +6) ]]; then
  echo "making the minbase root from $main_mirror (cached in $cache)"
  fresh=$scratch/fresh
  unshare --mount --propagation private debootstrap --variant=minbase bookworm "$fresh" "$main_mirror" \
    >"$scratch/debootstrap.log" 2>&1 || { tail -n 30 "$scratch/debootstrap.log"; fail "debootstrap failed"; }
  awk '{ print "deb " $1 " " $2 " main" }' <<<"$sources" >"$fresh/etc/apt/sources.list"
  unshare --mount --propagation private bash "$0" --prepare "$fresh" "$cache/archives" \
    >"$scratch/prepare.log" 2>&1 || { tail -n 30 "$scratch/prepare.log"; fail "apt-get update in the new root failed"; }
  rm -f "$fresh/etc/resolv.conf"
  tar -C "$fresh" --numeric-owner -cf "$base.partial" . && mv "$base.partial" "$base"
  rm -rf --one-file-system "$fresh"
fi
root=$scratch/root
mkdir "$root"
tar -C "$root" --numeric-owner -xf "$base"
echo "root ready after $((SECONDS - started)) s"

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  fail "cpack failed"
}
debs=("$scratch"/out/*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no .deb"

# A real face when the fixtures are there, a drawn stand-in (no face) otherwise.
if [[ -n ${TAVIMORO_FIXTURES:-} && -f $TAVIMORO_FIXTURES/heads/obama.jpg ]]; then
  photo=$TAVIMORO_FIXTURES/heads/obama.jpg faces=1
else
  echo "note: TAVIMORO_FIXTURES is not set, so a drawn portrait without a face stands in"
  python3 "$here/make_portrait.py" "$scratch/drawn.bmp" 900 1100
  convert "$scratch/drawn.bmp" "$scratch/drawn.jpg"
  photo=$scratch/drawn.jpg faces=0
fi
artifacts=${GUI_ARTIFACTS_DIR:-$PWD/artifacts}/clean_root
rm -rf "$artifacts"
mkdir -p "$artifacts"
unshare --mount --propagation private bash "$0" --check "$root" "$cache/archives" "${debs[0]}" "$photo" "$faces" \
  "$artifacts"
echo "clean-root test passed in $((SECONDS - started)) s"
