#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries the Windows installer under Wine, in a throw-away prefix, as a user would: a silent
# install for the current user, then for all users (/ALLUSERS), then once more into a folder of
# one's own (/D=) that also holds a file of the user's. Each time: the files, the Start-menu
# shortcut and the Apps entry are there, the installed program starts and keeps running, and the
# silent uninstall takes away exactly what was installed. Then once through the pages, in
# Chinese, with Return as a person presses it: the finish page's "Run Kelvaro" must start the
# installed program; the uninstaller's pages take it away again. Each page's picture goes to
# <build-dir>/installer-pages/. Before all that, the program's and the installer's publisher and
# copyright must agree, and the program's resources be marked Chinese (Simplified, PRC).
#   scripts/windows-install-test.sh [build-dir]    default build-windows, after windows-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
version=$(sed -n 's/^project(kelvaro VERSION \([0-9]\+\.[0-9]\+\.[0-9]\+\).*/\1/p' CMakeLists.txt)
exe=$build/kelvaro.exe
zip_file=$build/kelvaro-$version-windows-x64.zip
setup=$build/kelvaro-$version-setup.exe

fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
for f in "$exe" "$zip_file" "$setup"; do
  [ -f "$f" ] || fail "$f is missing: run scripts/windows-package.sh first"
done
source scripts/deps.sh
ensure_packages wine64 xvfb unzip x11-utils binutils-mingw-w64-x86-64 xdotool imagemagick locales \
  fonts-wine fonts-wqy-microhei

source scripts/wine.sh

work=$(mktemp -d /tmp/kelvaro-install-test.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
app_pid=
cleanup() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true  # this prefix's processes only
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The installed files, Uninstall.exe aside: the same as in the zip.
files=(GPL-3.0.txt LGPL-3.0.txt LICENSE.txt MPL-2.0.txt MinGW-w64-copyright.txt NSIS-copyright.txt
  Qt-LGPL-NOTICE.txt
  Qt-copyright.txt README.txt kelvaro.exe public_suffix_list.dat)
[ "$(unzip -Z1 "$zip_file" | LC_ALL=C sort)" = "$(printf '%s\n' "${files[@]}" | LC_ALL=C sort)" ] ||
  fail "the zip holds $(unzip -Z1 "$zip_file" | tr '\n' ' '), not ${files[*]}"
# The packed program: the build's, stripped and time-stamped by package.sh.
unzip -p "$zip_file" kelvaro.exe >"$work/kelvaro.exe"
! grep -q '\.debug' <<<"$(x86_64-w64-mingw32-objdump -h "$work/kelvaro.exe")" ||
  fail "kelvaro.exe in the zip has debug data"
ok "zip: ${files[*]}"

# What Explorer shows in the files' properties: one publisher and one copyright for both.
version_value() {  # version_value <exe> <key>: the key's value in the version information
  strings -a -el "$1" | grep -A1 -x -m1 "$2" | sed -n 2p
}
for v in CompanyName LegalCopyright; do
  have=$(version_value "$work/kelvaro.exe" "$v")
  [ -n "$have" ] || fail "kelvaro.exe has no $v"
  [ "$(version_value "$setup" "$v")" = "$have" ] ||
    fail "the installer's $v is \"$(version_value "$setup" "$v")\", kelvaro.exe's \"$have\""
  ok "kelvaro.exe and the installer: $v \"$have\""
done
# Every resource of the program (icon, manifest, version) in Chinese (Simplified, PRC).
langs=$(x86_64-w64-mingw32-objdump -p "$work/kelvaro.exe" | grep -A1 'Language Table' |
  sed -n 's/.*Entry: ID: \(0x[0-9a-f]*\).*/\1/p' | LC_ALL=C sort | uniq -c)
[ "$(awk '{ print $2 }' <<<"$langs")" = 0x000804 ] ||
  fail "kelvaro.exe's resources are not all language 0x0804: $(echo $langs)"
ok "kelvaro.exe: all $(awk '{ print $1 }' <<<"$langs") resources in language 0x0804"

# The program has Qt's Windows platform only, so Wine needs an X server to draw it on; one of
# our own, on a display number it picks itself.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

echo "Wine prefix $WINEPREFIX (display $DISPLAY)"
# With the fonts the pages' Chinese needs.
bash scripts/wine-prefix.sh "$WINEPREFIX" || fail "scripts/wine-prefix.sh $WINEPREFIX"
"$wineserver" -w

setup_win=$("$wine" winepath.exe -w "$(readlink -f "$setup")" | tr -d '\r')
win_env() { "$wine" cmd.exe /c echo "%$1%" | tr -d '\r'; }
unix_path() { "$wine" winepath.exe -u "$1" | tr -d '\r'; }
reg_has() { "$wine" reg.exe query "$@" >/dev/null 2>&1; }
reg_value() { "$wine" reg.exe query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
  sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro'

# check_mode <name> <hive> <other hive> <install folder> <Start-menu folder> [setup switches]
check_mode() {
  local name=$1 hive=$2 other=$3 dir_win=$4 menu_win=$5
  shift 5
  echo "--- $name: setup.exe /S $*"
  if [[ "${*: -1}" == /D=* ]]; then
    # NSIS takes /D= unquoted, spaces and all: Wine would quote the argument, cmd.exe does not.
    "$wine" cmd.exe /c "$setup_win /S $*" || fail "$name: setup.exe /S $* exited with $?"
  else
    "$wine" "$setup" /S "$@" || fail "$name: setup.exe /S $* exited with $?"
  fi
  local dir lnk
  dir=$(unix_path "$dir_win")
  lnk=$(unix_path "$menu_win")/Kelvaro.lnk

  [ -d "$dir" ] || fail "$name: no folder $dir_win"
  local want have
  want=$(printf '%s\n' "${files[@]}" Uninstall.exe | LC_ALL=C sort)
  have=$(cd "$dir" && LC_ALL=C ls -A)
  [ "$have" = "$want" ] || fail "$name: $dir_win holds $(echo $have), not $(echo $want)"
  cmp -s "$dir/kelvaro.exe" "$work/kelvaro.exe" || fail "$name: the installed kelvaro.exe differs from the zip's"
  ok "$name: the ${#files[@]} files and Uninstall.exe in $dir_win"

  [ -f "$lnk" ] || fail "$name: no Start-menu shortcut $menu_win\\Kelvaro.lnk"
  # The shortcut names its target in UTF-16 or in the local code page.
  local names
  names=$(strings -a -el "$lnk"; strings -a "$lnk")
  grep -qiF "$dir_win\\kelvaro.exe" <<<"$names" ||
    fail "$name: $menu_win\\Kelvaro.lnk does not point at $dir_win\\kelvaro.exe"
  ok "$name: shortcut $menu_win\\Kelvaro.lnk -> $dir_win\\kelvaro.exe"

  reg_has "$hive\\$key" || fail "$name: no uninstall key $hive\\$key"
  ! reg_has "$other\\$key" || fail "$name: an uninstall key in $other too"
  local v
  for v in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString \
      InstallLocation EstimatedSize NoModify NoRepair; do
    [ -n "$(reg_value "$hive\\$key" "$v")" ] || fail "$name: $hive\\$key has no $v"
  done
  [ "$(reg_value "$hive\\$key" DisplayVersion)" = "$version" ] || fail "$name: DisplayVersion is not $version"
  [ "$(reg_value "$hive\\$key" InstallLocation)" = "$dir_win" ] ||
    fail "$name: InstallLocation is $(reg_value "$hive\\$key" InstallLocation), not $dir_win"
  ok "$name: $hive\\$key with DisplayName, DisplayVersion $version, ... EstimatedSize $(( $(reg_value "$hive\\$key" EstimatedSize) )) KiB"

  # The installed program, from its folder: it must come up and keep running until killed.
  WINEQT_FORCE_STDERR_LOGGING=1 "$wine" "$dir_win\\kelvaro.exe" >"$work/app.log" 2>&1 &
  app_pid=$!
  local shown=
  for _ in $(seq 10); do
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" && rc=0 || rc=$?
      fail "$name: kelvaro.exe ended by itself (exit code $rc): $(cat "$work/app.log")"; }
    grep -q '"Kelvaro": ("kelvaro.exe"' <<<"$(xwininfo -root -tree)" && shown=1
  done
  [ -n "$shown" ] || fail "$name: kelvaro.exe runs but shows no window \"Kelvaro\""
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  "$wineserver" -w
  ok "$name: kelvaro.exe started, showed its window \"Kelvaro\" and ran until killed (10 s)"

  # A file of the user's own in the folder: the uninstaller must leave it, and so the folder.
  local keep=${KEEP_FILE:-}
  [ -z "$keep" ] || echo "mine" >"$dir/$keep"

  # The uninstaller copies itself aside and returns at once; the copy does the work.
  "$wine" "$dir_win\\Uninstall.exe" /S || fail "$name: Uninstall.exe /S exited with $?"
  for _ in $(seq 60); do
    [ ! -e "$dir/Uninstall.exe" ] && ! reg_has "$hive\\$key" && break
    sleep 1
  done
  "$wineserver" -w
  if [ -n "$keep" ]; then
    [ "$(cd "$dir" 2>/dev/null && ls -A)" = "$keep" ] ||
      fail "$name: after uninstalling, $dir_win holds $(ls -A "$dir" 2>/dev/null | tr '\n' ' '), not just $keep"
    rm -rf "$dir"
    ok "$name: uninstalled; the user's own $keep and so the folder stayed"
  else
    [ ! -e "$dir" ] || fail "$name: $dir_win is still there after uninstalling: $(ls -A "$dir" | tr '\n' ' ')"
    ok "$name: uninstalled; no folder $dir_win"
  fi
  [ ! -e "$lnk" ] || fail "$name: the shortcut $menu_win\\Kelvaro.lnk is still there"
  ! reg_has "$hive\\$key" || fail "$name: the key $hive\\$key is still there"
  ok "$name: no shortcut, no key $hive\\$key"
}

user_menu="$(win_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs"
all_menu="$(win_env ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs"
check_mode "current user" HKCU HKLM "$(win_env LOCALAPPDATA)\\Programs\\Kelvaro" "$user_menu"
check_mode "all users" HKLM HKCU "$(win_env ProgramFiles)\\Kelvaro" "$all_menu" /ALLUSERS
KEEP_FILE=notes.txt check_mode "own folder" HKCU HKLM 'C:\My Tools\Kelvaro' "$user_menu" \
  '/D=C:\My Tools\Kelvaro'

# The pages, in Chinese: Wine takes the language from the locale, made here for this test alone.
export LOCPATH=$work/locale
mkdir -p "$LOCPATH"
localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8" 2>"$work/localedef.log" ||
  fail "localedef zh_CN.UTF-8: $(cat "$work/localedef.log")"
pages=$build/installer-pages
rm -rf "$pages"
mkdir -p "$pages"
desktop=800x600
# A Wine desktop of its own: title bars and frames as Windows draws them.
start_in_desktop() {  # start_in_desktop <Windows program>
  LANG=zh_CN.UTF-8 "$wine" explorer "/desktop=kelvaro-setup,$desktop" "$1" >>"$work/pages.log" 2>&1 &
}
window_of() {  # window_of <title>: its X window, waiting up to 30 s
  local id
  for _ in $(seq 60); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
gone() {  # gone <title>: true once no window has it, waiting up to 30 s
  for _ in $(seq 60); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  return 1
}
shot() { sleep 1; import -window root -crop "$desktop+0+0" +repage "$pages/$1.png"; }
press() { xdotool key --window "$1" Return; }

dir_win="$(win_env LOCALAPPDATA)\\Programs\\Kelvaro"
dir=$(unix_path "$dir_win")
echo "--- the pages: setup.exe, Return on each page"
start_in_desktop "$setup_win"
setup_window=$(window_of "Kelvaro 安装") || fail "the pages: no window \"Kelvaro 安装\": $(cat "$work/pages.log")"
shot 1-welcome
press "$setup_window"
shot 2-licence
press "$setup_window"
shot 3-folder
press "$setup_window"  # Install
for _ in $(seq 60); do reg_has "HKCU\\$key" && [ -f "$dir/Uninstall.exe" ] && break; sleep 0.5; done
[ -f "$dir/kelvaro.exe" ] && reg_has "HKCU\\$key" || fail "the pages: nothing installed in $dir_win"
ok "the pages: installed in $dir_win"
shot 4-finish
! grep -q '("kelvaro.exe"' <<<"$(xwininfo -root -tree)" || fail "the pages: kelvaro.exe runs before Finish"
press "$setup_window"  # Finish, with "Run Kelvaro" ticked
gone "Kelvaro 安装" || fail "the pages: the installer stays after Finish"
shown=
for _ in $(seq 30); do
  grep -q '"Kelvaro": ("kelvaro.exe"' <<<"$(xwininfo -root -tree)" && { shown=1; break; }
  sleep 1
done
[ -n "$shown" ] || fail "the pages: Finish with \"Run Kelvaro\" started no kelvaro.exe with its window \"Kelvaro\""
shot 5-run
ok "the pages: Finish with \"Run Kelvaro\" started kelvaro.exe, which showed its window \"Kelvaro\""
"$wineserver" -k 2>/dev/null || true  # the program and its desktop
"$wineserver" -w

echo "--- the pages: Uninstall.exe, Return on each page"
start_in_desktop "$dir_win\\Uninstall.exe"
uninstall_window=$(window_of "Kelvaro 卸载 *") || fail "the pages: no window \"Kelvaro 卸载\": $(cat "$work/pages.log")"
shot 6-uninstall
press "$uninstall_window"  # Uninstall
for _ in $(seq 60); do [ ! -e "$dir" ] && ! reg_has "HKCU\\$key" && break; sleep 0.5; done
[ ! -e "$dir" ] || fail "the pages: $dir_win is still there after uninstalling: $(ls -A "$dir" | tr '\n' ' ')"
! reg_has "HKCU\\$key" || fail "the pages: the key HKCU\\$key is still there"
shot 7-uninstall-finish
press "$uninstall_window"  # Finish
gone "Kelvaro 卸载 *" || fail "the pages: the uninstaller stays after Finish"
ok "the pages: uninstalled; no folder $dir_win, no key; pictures in $pages"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

echo "All install checks passed."
size() { printf '%-44s %10s bytes (%s)\n' "${2:-$1}" "$(stat -c %s "$1")" "$(numfmt --to=iec-i --suffix=B "$(stat -c %s "$1")")"; }
size "$exe"
cmp -s "$exe" "$work/kelvaro.exe" || size "$work/kelvaro.exe" "kelvaro.exe as packed"
size "$zip_file"
size "$setup"
