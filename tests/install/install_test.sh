#!/usr/bin/env bash
# cmake --install into a prefix with a blank and a "$" in it, then use what was installed the way
# a desktop would: every part lies in the program folder, the installed binaries take their
# engines from there, the launcher is valid and its Exec line starts the installed program on
# the archive it is given.
# Usage: install_test.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix \$x"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"

program_dir="$prefix/lib/kestrix"
for f in kestrix kestrix-reg libqelunzip.so libqelzip32.so Process.avi help/kxh20help.htm \
         icon/notebook2.ico icon/setupnew.ico contmenu.dll system/regsvr32.exe; do
  [ -e "$program_dir/$f" ] || fail "missing $program_dir/$f"
done
for f in bin/kestrix bin/kestrix-reg share/applications/kestrix.desktop \
         share/icons/hicolor/scalable/apps/kestrix.svg share/icons/hicolor/32x32/apps/kestrix.png; do
  [ -e "$prefix/$f" ] || fail "missing $prefix/$f"
done
# Nothing of the build's own folders may leak into the installed binaries' search paths.
if readelf -d "$program_dir/kestrix" | grep -E 'R(UN)?PATH' | grep -q "$build"; then
  fail "the installed program still searches the build folder"
fi

desktop="$prefix/share/applications/kestrix.desktop"
desktop-file-validate "$desktop" || fail "the launcher is not a valid desktop file"

# The settings store of this run, with the first-start question already declined.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export KESTRIX_REGISTRY="$work/registry.sqlite" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
"$prefix/bin/kestrix-reg" add 'HKEY_CURRENT_USER\SOFTWARE\Qel\Kestrix v2.0' /v CheckAssociate \
  /t REG_SZ /d False >/dev/null || fail "kestrix-reg from the install does not run"

# The installed binaries take their engines from the program folder, never from the build.
for f in kestrix kestrix-reg; do
  for lib in libqelunzip.so libqelzip32.so; do
    resolved=$(ldd "$program_dir/$f" | sed -n "s|^[[:space:]]*$lib => \(.*\) (0x[0-9a-f]*)\$|\1|p")
    [ -z "$resolved" ] || [ "$resolved" -ef "$program_dir/$lib" ] ||
      fail "$f takes $lib from $resolved"
  done
done

# The launcher's command as a desktop runs it: the value unescaped, then split with its quoting
# rules, and %F replaced by the file opened.
mkdir -p "$work/files"
echo "first" >"$work/files/one.txt"
(cd "$work/files" && zip -q "$work/opened.zip" one.txt)
mapfile -t command < <(python3 - "$desktop" "$work/opened.zip" <<'PY'
import sys
exec_line = next(l[5:] for l in open(sys.argv[1], encoding="utf-8").read().splitlines()
                 if l.startswith("Exec="))
value = exec_line.replace("\\\\", "\\")          # the desktop file's own string escapes
args, cur, quoted, i, started = [], "", False, 0, False
while i < len(value):
    c = value[i]
    if quoted and c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
        cur += value[i + 1]; i += 2; continue
    if c == '"':
        quoted = not quoted; started = True; i += 1; continue
    if c == " " and not quoted:
        if started or cur: args.append(cur)
        cur, started = "", False; i += 1; continue
    cur += c; i += 1
if started or cur: args.append(cur)
out = []
for a in args:
    out.extend(sys.argv[2:] if a == "%F" else [a])
print("\n".join(out))
PY
)
[ "${command[0]}" = "$prefix/bin/kestrix" ] || fail "the launcher starts '${command[0]}'"
[ "${command[1]}" = "$work/opened.zip" ] || fail "the launcher passes '${command[1]:-}'"
# Opening an archive shows the main window and waits for the user: the program must still be
# running after a few seconds, not have stopped on a missing library or part.
status=0
timeout 4 "${command[@]}" 2>"$work/stderr" || status=$?
[ "$status" -eq 124 ] || fail "the installed program ended with $status: $(cat "$work/stderr")"
if grep -qi "error while loading\|cannot open" "$work/stderr"; then
  fail "the installed program reported: $(cat "$work/stderr")"
fi
# The installed registration tool puts context-menu entries naming the installed program in
# place, and takes them all away again.
export XDG_DATA_HOME="$HOME/.local/share"
"$program_dir/system/regsvr32.exe" /s "$program_dir/contmenu.dll" ||
  fail "the installed registration tool failed"
entries=$(grep -rlF "lib/kestrix/kestrix" "$XDG_DATA_HOME/kio/servicemenus" \
          "$XDG_DATA_HOME/nautilus/scripts" "$XDG_CONFIG_HOME/Thunar/uca.xml" | wc -l)
[ "$entries" -ge 3 ] || fail "the context-menu entries do not name the installed program"
"$program_dir/system/regsvr32.exe" /u /s "$program_dir/contmenu.dll" ||
  fail "the installed registration tool could not unregister"
if grep -rqF "lib/kestrix/kestrix" "$XDG_DATA_HOME/kio/servicemenus" \
     "$XDG_DATA_HOME/nautilus/scripts" "$XDG_CONFIG_HOME/Thunar/uca.xml" 2>/dev/null; then
  fail "context-menu entries remain after unregistering"
fi

echo "install tree OK"
