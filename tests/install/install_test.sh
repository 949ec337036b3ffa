#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the layout, the
# desktop entries, metainfo and manual pages as their validators see them, the installed
# zephos-batch giving the build's own result, the launcher's rule for the working folder,
# and each installed window program started through its launcher from an empty home on a
# virtual X display, running in the folder the launcher made.
# Arguments: build folder, shipped data folder, the build's zephos-batch.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" != "--inner" ]; then
  for tool in xdotool desktop-file-validate appstreamcli groff; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  exec "$here/../with_virtual_display.sh" "-screen 0 1024x768x24" "$0" --inner "$@"
fi
shift
build="$1"; data="$2"; batch="$3"

tmp="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A step that fails outside a check still says where, instead of ending the test silently.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

programs=(zephos32)
[ -e "$build/shell/zephos16" ] && programs+=(zephos16)

# The layout.
for f in bin/zephos-batch libexec/zephos/zephos-launch; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is missing"
  [ -x "$prefix/libexec/zephos/$p" ] || fail "libexec/zephos/$p is missing"
  cls="org.zephos.Z${p#z}"
  desktop="$prefix/share/applications/$cls.desktop"
  desktop-file-validate "$desktop" || fail "$cls.desktop does not validate"
  grep -qx "Exec=$p" "$desktop" || fail "$cls.desktop does not start $p"
  appstreamcli validate --no-net "$prefix/share/metainfo/$cls.metainfo.xml" >"$tmp/as.log" 2>&1 ||
    { cat "$tmp/as.log"; fail "$cls.metainfo.xml does not validate"; }
done
# The Tools programs beside the window programs, under the names those start.
for t in solcalc imgcap picview; do
  [ -x "$prefix/libexec/zephos/$t" ] || fail "libexec/zephos/$t is not installed as a program"
  for bits in 32 16; do
    [ "$(readlink -f "$prefix/libexec/zephos/$t$bits.exe")" = "$(readlink -f "$prefix/libexec/zephos/$t")" ] ||
      fail "libexec/zephos/$t$bits.exe does not lead to $t"
  done
done
for f in aw_data aro_data an_data data.blk; do
  cmp -s "$data/$f" "$prefix/share/zephos/$f" || fail "share/zephos/$f is not the shipped file"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x$size/apps/zephos.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "icon $icon is not ${size}x$size"
done
# The 32-pixel icon is the program's own bitmap; the large ones are drawn from the scalable
# picture, not enlarged from that bitmap (an enlargement of its 6 colours keeps only those).
icons="$prefix/share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/zephos.svg" || fail "no scalable icon in hicolor/scalable/apps"
[ "$(compare -metric AE "$here/../../resources/icons/ICON_1.bmp" "$icons/32x32/apps/zephos.png" null: 2>&1)" = 0 ] ||
  fail "the 32-pixel icon is not the program's bitmap"
colours="$(identify -format '%k' "$icons/256x256/apps/zephos.png")"
[ "$colours" -gt 100 ] || fail "the 256-pixel icon has $colours colours: an enlarged bitmap, not the drawing"
for page in zephos-batch "${programs[@]}"; do
  man="$prefix/share/man/man1/$page.1.gz"
  [ -f "$man" ] || fail "no manual page for $page"
  warnings="$(zcat "$man" | groff -man -t -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "the manual page of $page has faults: $warnings"
  zcat "$man" | groff -man -t -Tutf8 -P-cbou 2>/dev/null | grep -q "^NAME" || fail "the manual page of $page renders no NAME"
done

# zephos-batch's page names every option its --help lists and every key of its JSON.
page="$(zcat "$prefix/share/man/man1/zephos-batch.1.gz" | groff -man -t -Tutf8 -P-cbou 2>/dev/null)"
for option in $("$batch" --help | grep -o '^  --[a-z-]*'); do
  grep -q -- "$option" <<<"$page" || fail "man zephos-batch does not describe $option"
done
(cd "$tmp" && "$batch" --ions 5 --seed 1 --json) >"$tmp/keys.json"
output="$(sed -n '/^OUTPUT/,/^EXIT STATUS/p' <<<"$page")"
for key in $(grep -o '"[A-Za-z]*":' "$tmp/keys.json" | tr -d '":'); do
  grep -qw -- "$key" <<<"$output" || fail "man zephos-batch does not describe the JSON key $key"
done

# The installed zephos-batch gives what the build's gives.
(cd "$tmp" && "$prefix/bin/zephos-batch" --ions 50 --seed 7 --json) >"$tmp/installed.json" || fail "installed zephos-batch"
(cd "$tmp" && "$batch" --ions 50 --seed 7 --json) >"$tmp/built.json"
cmp -s "$tmp/installed.json" "$tmp/built.json" || fail "installed zephos-batch differs: $(cat "$tmp/installed.json")"
grep -q '"seed": 7' "$tmp/installed.json" || fail "no result from the installed zephos-batch"
# Element data for an atomic number alone come from the install's data folder.
mkdir "$tmp/empty"
(cd "$tmp/empty" && "$prefix/bin/zephos-batch" --ion-z 2 --ions 5 --seed 1) >"$tmp/helium.txt" 2>&1 ||
  fail "installed zephos-batch without data files in the current directory: $(cat "$tmp/helium.txt")"
grep -q 'Ion=He (Helium)' "$tmp/helium.txt" || fail "the installed data were not read: $(head -n 1 "$tmp/helium.txt")"

# The launcher's rule, with a stand-in program that reports where it runs and what it got.
launch="$prefix/libexec/zephos/zephos-launch"
shipped="$prefix/share/zephos"
printf '#!/bin/sh\npwd\nprintf "%%s\\n" "$@"\n' >"$tmp/where"
chmod +x "$tmp/where"
# launch_in HOME [VAR=VALUE...]: the launcher run with only the variables given.
launch_in() {
  local home="$1"; shift
  env -i PATH="$PATH" HOME="$home" "$@" "$launch" "$shipped" "$tmp/where" one "two words"
}
home="$tmp/home-rule"
mkdir -p "$home"
out="$(launch_in "$home")" || fail "launcher from an empty home"
[ "$out" = "$home/.local/share/zephos"$'\n'one$'\n'"two words" ] || fail "launcher ran the program as: $out"
for f in aw_data aro_data an_data data.blk; do
  cmp -s "$shipped/$f" "$home/.local/share/zephos/$f" || fail "$f not copied on the first start"
  [ -w "$home/.local/share/zephos/$f" ] || fail "$f is not writable for the user"
done
ls -A "$home/.local/share/zephos" | grep -q part && fail "a temporary copy was left behind"
# An edited data.blk stays; a deleted element file comes back.
echo "edited by the user" >"$home/.local/share/zephos/data.blk"
rm "$home/.local/share/zephos/aw_data"
launch_in "$home" >/dev/null || fail "second start"
[ "$(cat "$home/.local/share/zephos/data.blk")" = "edited by the user" ] || fail "an edited data.blk was overwritten"
cmp -s "$shipped/aw_data" "$home/.local/share/zephos/aw_data" || fail "a missing aw_data was not copied again"
# A Tools program beside the program gets a link in the working folder; a stale link is made
# again, a file of the user's under that name stays.
mkdir -p "$tmp/tools"
cp "$tmp/where" "$tmp/tools/where"
printf '#!/bin/sh\n' >"$tmp/tools/solcalc32.exe"
printf '#!/bin/sh\n' >"$tmp/tools/picview32.exe"
chmod +x "$tmp/tools/solcalc32.exe" "$tmp/tools/picview32.exe"
ln -s /nowhere "$home/.local/share/zephos/solcalc32.exe"
echo "the user's own" >"$home/.local/share/zephos/picview32.exe"
env -i PATH="$PATH" HOME="$home" "$launch" "$shipped" "$tmp/tools/where" >/dev/null || fail "start with tools"
[ "$(readlink "$home/.local/share/zephos/solcalc32.exe")" = "$tmp/tools/solcalc32.exe" ] ||
  fail "the stale solcalc32.exe link was not made again"
[ "$(cat "$home/.local/share/zephos/picview32.exe")" = "the user's own" ] || fail "a user's file was replaced by a link"
[ ! -e "$home/.local/share/zephos/imgcap32.exe" ] || fail "a link to a missing tool was made"
ls -A "$home/.local/share/zephos" | grep -q '\.link$' && fail "a temporary link was left behind"
# XDG_DATA_HOME when absolute, ignored when relative; ZEPHOS_HOME first. Only the first line
# (the folder) matters; it is cut from the whole output, since a pipe into head could end the
# stand-in with SIGPIPE under pipefail.
first_line() { printf '%s\n' "${1%%$'\n'*}"; }
out="$(first_line "$(launch_in "$home" XDG_DATA_HOME="$tmp/xdg")")"
[ "$out" = "$tmp/xdg/zephos" ] && [ -f "$tmp/xdg/zephos/data.blk" ] || fail "XDG_DATA_HOME not used: $out"
out="$(first_line "$(cd "$tmp" && launch_in "$home" XDG_DATA_HOME=relative)")"
[ "$out" = "$home/.local/share/zephos" ] && [ ! -e "$tmp/relative" ] || fail "a relative XDG_DATA_HOME was used: $out"
out="$(first_line "$(launch_in "$home" XDG_DATA_HOME="$tmp/xdg" ZEPHOS_HOME="$tmp/own")")"
[ "$out" = "$tmp/own" ] && [ -f "$tmp/own/an_data" ] || fail "ZEPHOS_HOME not used: $out"
# A file where the folder should be: a clear message, and the program is not started.
touch "$tmp/blocked"
if out="$(launch_in "$home" ZEPHOS_HOME="$tmp/blocked" 2>&1)"; then fail "launcher ran without a working folder: $out"; fi
case "$out" in *"where: "*"$tmp/blocked"*) ;; *) fail "no clear message for an unusable folder: $out" ;; esac

# Each window program through its launcher, as a menu starts it, from an empty home.
title="Ion Scattering Monte Carlo Simulation"
for p in "${programs[@]}"; do
  home="$tmp/home-$p"
  mkdir -p "$home"
  (cd / && exec env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
     "$prefix/bin/$p" >"$tmp/$p.log" 2>&1) &
  pid=$!
  shown=""
  for _ in $(seq 1 600); do
    if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then shown=yes; break; fi
    kill -0 "$pid" 2>/dev/null || { cat "$tmp/$p.log"; fail "installed $p ended"; }
    sleep 0.1
  done
  [ -n "$shown" ] || fail "the main window of the installed $p did not appear"
  # The launcher made the folder and became the program there (exec: the same process).
  work="$home/.local/share/zephos"
  [ "$(readlink "/proc/$pid/cwd")" = "$work" ] || fail "$p runs in $(readlink "/proc/$pid/cwd")"
  [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$prefix/libexec/zephos/$p")" ] ||
    fail "$p process is $(readlink "/proc/$pid/exe")"
  for f in aw_data aro_data an_data data.blk; do
    cmp -s "$shipped/$f" "$work/$f" || fail "$p's first start did not copy $f"
  done
  for t in solcalc imgcap picview; do
    [ "$(readlink -f "$work/$t${p#zephos}.exe")" = "$(readlink -f "$prefix/libexec/zephos/$t")" ] ||
      fail "$p's working folder has no $t${p#zephos}.exe leading to the installed $t"
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  # Wait for the window to go before the next program looks for its own.
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  echo "installed $p: window shown, running in $work"
done
echo "PASS"
