#!/usr/bin/env bash
# Makes the user's guide's pictures from the built programs, on a smaller screen and with
# fewer ions, into a scratch folder, and checks that every picture docs/guide.md shows was
# made, is a PNG and is not blank: a step of the guide that no longer works breaks this test.
# Arguments: the screenshot script, the build folder, the guide.
set -euo pipefail
script="$1"; build="$2"; guide="$3"
command -v identify >/dev/null || { echo "SKIP: identify missing"; exit 77; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
"$script" --size 800x600 --ions 20 --bin "$build" "$scratch/guide" || status=$?
[ "$status" -ne 77 ] || { echo "SKIP: the screenshot script lacks a tool"; exit 77; }
[ "$status" -eq 0 ] || { echo "FAIL: the screenshot script ended with status $status"; exit 1; }

# The pictures the guide names, from its image links ![text](guide/NAME.png).
mapfile -t pictures < <(grep -o '!\[[^]]*\](guide/[^)]*)' "$guide" | sed 's/.*(guide\/\(.*\))/\1/' | sort -u)
[ "${#pictures[@]}" -gt 0 ] || { echo "FAIL: no picture links found in $guide"; exit 1; }
failed=0
for name in "${pictures[@]}"; do
  file="$scratch/guide/$name"
  if [ ! -s "$file" ]; then echo "FAIL: $name was not made"; failed=1; continue; fi
  if [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ] ||
     ! info="$(identify -format '%m %w %h %k' "$file" 2>/dev/null)"; then
    echo "FAIL: $name is not a valid PNG"; failed=1; continue
  fi
  read -r format width height colours <<<"$info"
  echo "$name: $format ${width}x$height, $colours colours"
  if [ "$format" != "PNG" ] || [ "$colours" -le 4 ] || [ "$width" -lt 50 ] || [ "$height" -lt 50 ]; then
    echo "FAIL: $name looks blank or is no picture"; failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "PASS: ${#pictures[@]} pictures"
exit "$failed"
