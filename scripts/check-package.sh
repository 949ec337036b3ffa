#!/usr/bin/env bash
# The Debian package: built from build/ with CPack, installed with apt-get as a user would
# install it, looked at (the programs, the launcher, the manual pages, the desktop entry),
# and removed again, leaving none of its files. Called by check.sh after the plain suite.
# Installing changes the machine, so one check at a time runs here (a lock), and the package
# is removed whatever happens once it was installed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(dirname "$here")/build"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "check-package: SKIP (installing a package needs root or sudo)"
    exit 0
  fi
  sudo_cmd=(sudo -n)
fi

(cd "$build" && rm -f zephos_*.deb && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb="$(ls "$build"/zephos_*_*.deb)"
echo "check-package: $(basename "$deb")"

tmp="$(mktemp -d)"
apt_quiet=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600)
installed=""
finish() {
  status=$?
  if [ -n "$installed" ]; then
    "${sudo_cmd[@]}" "${apt_quiet[@]}" purge zephos >"$tmp/remove.log" 2>&1 || cat "$tmp/remove.log"
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap finish EXIT
fail() { echo "check-package: FAIL: $*"; exit 1; }

exec 9>/var/lock/zephos-check-package.lock 2>/dev/null || exec 9>"${TMPDIR:-/tmp}/zephos-check-package.lock"
flock -w 900 9 || fail "another package check held the lock for 15 minutes"

installed=yes
"${sudo_cmd[@]}" "${apt_quiet[@]}" install "$deb" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "apt-get install"; }
dpkg-query -W -f='${Status}' zephos | grep -q 'install ok installed' || fail "zephos is not installed"

(cd "$tmp" && /usr/bin/zephos-batch --ions 20 --seed 7 --json) >"$tmp/run.json" || fail "zephos-batch from the package"
grep -q '"ions": 20' "$tmp/run.json" || fail "zephos-batch gave no result: $(cat "$tmp/run.json")"
programs=(zephos32)
[ -e /usr/libexec/zephos/zephos16 ] && programs+=(zephos16)
for p in "${programs[@]}"; do
  [ -x "/usr/bin/$p" ] && [ -x "/usr/libexec/zephos/$p" ] || fail "$p is not installed"
  desktop-file-validate "/usr/share/applications/org.zephos.Z${p#z}.desktop" || fail "the desktop entry of $p"
done
for page in zephos-batch "${programs[@]}"; do
  man -w "$page" >/dev/null 2>&1 || fail "man $page finds no page"
done
# The launcher from an empty home, with pwd in place of the window program.
mkdir "$tmp/home"
where="$(env -i PATH=/usr/bin:/bin HOME="$tmp/home" /usr/libexec/zephos/zephos-launch /usr/share/zephos /bin/pwd)" ||
  fail "the launcher from an empty home"
[ "$where" = "$tmp/home/.local/share/zephos" ] && cmp -s /usr/share/zephos/data.blk "$where/data.blk" ||
  fail "the launcher did not make the working folder ($where)"

"${sudo_cmd[@]}" "${apt_quiet[@]}" purge zephos >"$tmp/remove.log" 2>&1 || { cat "$tmp/remove.log"; fail "apt-get purge"; }
installed=""
left="$(ls -d /usr/bin/zephos32 /usr/bin/zephos16 /usr/bin/zephos-batch /usr/libexec/zephos \
        /usr/share/zephos /usr/share/applications/org.zephos.Zephos*.desktop \
        /usr/share/man/man1/zephos* 2>/dev/null || true)"
[ -z "$left" ] || fail "left after the removal: $left"
echo "check-package: ${programs[*]} and zephos-batch installed, run and removed cleanly"
