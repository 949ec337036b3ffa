#!/bin/sh
# Runs a command under a German locale (decimal comma), compiled into a folder of its own
# when the system has none installed. Exit 77 (skip) when no locale can be had.
# Arguments: folder for the compiled locale, then the command.
set -eu
dir="$1"; shift
locale_name=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ ! -d "$dir/$locale_name" ]; then
    mkdir -p "$dir"
    localedef -i de_DE -f UTF-8 "$dir/$locale_name" >/dev/null 2>&1 || { echo "SKIP: no de_DE locale"; exit 77; }
  fi
  export LOCPATH="$dir"
fi
export LC_ALL="$locale_name" LANG="$locale_name" ZEPHOS_EXPECT_COMMA_LOCALE=1
exec "$@"
