#!/usr/bin/env bash
# The setup program that scripts/package writes, under Wine in a fresh prefix and a network
# namespace of its own (Xvfb for the receiver's window):
#   per user, silent: files, shortcut and uninstall entry; the installed receiver answers the
#     phone; a newer setup upgrades it while it runs and the phone stays paired; an older one
#     and a receiver that will not end are refused with nothing changed; tallowick.exe --quit;
#     the silent uninstaller leaves only the data folder;
#   the pages, driven by the keyboard: the last page's Start and Start with Windows, and the
#     uninstaller's question about the data (No keeps it);
#   a user folder with spaces and letters outside ASCII, removed with /REMOVEDATA: nothing left;
#   a folder without write access and a full disk (mounts of the namespace's own): nothing changed;
#   all users: the exact netsh command lines (a stand-in over the prefix's netsh.exe) for the
#     rule and its removal; a failing and a missing netsh: nothing changed;
#   the Chinese (Simplified) pages under a Chinese UI language.
# "Nothing changed" and "nothing left" compare every file outside C:\windows and the HKCU and
# HKLM\Software trees with a snapshot taken before the first install.
# Needs root (ip netns) and build/dist from scripts/package.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_name="installer e2e"
source "$root/tests/e2e/lib/preamble.sh"
version=$(sed -nE 's/^project\(tallowick VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
name=tallowick-mobile-$version-windows-x86
setup=$root/build/dist/$name-setup.exe
zip=$root/build/dist/$name.zip
recordExe=$root/build/windows/tools/installer-standins/command-record.exe
stubbornExe=$root/build/windows/tools/installer-standins/stubborn-window.exe
address=10.79.0.2

if ! e2e_namespace_inside; then
  e2e_require_built "$setup" "$zip" "$phone" "$probeExe" "$recordExe" "$stubbornExe"
  e2e_require_root
fi
enter_namespace "tallowick-installer-$$" --timeout 300

# ---------------------------------------------------------------- inside the namespace
make_veth "$address"
e2e_work e2e-installer
export LANG=C.UTF-8 LC_ALL=  # Wine reads the arguments as UTF-8 (en_US.UTF-8 may not be generated)
wine_desktop_start "$work"
# Wine would copy the Start-menu shortcut into the host's own menus.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"

# A newer setup from the same files, as the next release would be.
newer=$(echo "$version" | awk -F. '{printf "%d.%d.%d", $1, $2, $3 + 1}')
mkdir "$work/stage"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/stage"
bash "$root/tools/package/installer.sh" "$newer" "$work/stage" "$work/newer-setup.exe"

uninstallKey='Software\Microsoft\Windows\CurrentVersion\Uninstall\TallowickMobile'
runKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
winEcho() { wine cmd /c "echo $1" 2>/dev/null | tr -d '\r'; }
unixPath() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# regValue KEY NAME: the value's data (DWORDs as 0x hex), empty when absent.
regValue() {
  local long=${1/#HKCU/HKEY_CURRENT_USER}
  long=${long/#HKLM/HKEY_LOCAL_MACHINE}
  wine reg export "$1" "$work/key.reg" /y >/dev/null 2>&1 || return 0
  python3 "$root/tests/e2e/lib/reg_value.py" "$work/key.reg" "$long" "$2" || true
}
keyAbsent() { ! wine reg query "$1" >/dev/null 2>&1; }
# runSetup STATUS EXE ARGS...: runs a setup or uninstaller and checks its exit status.
runSetup() {
  local want=$1 got=0
  shift
  wine "$@" >/dev/null 2>&1 || got=$?
  [ "$got" = "$want" ] || fail "$(basename "$1") ${*:2} exited $got, wanted $want"
}
# The silent uninstaller runs from a copy of itself and returns at once: wait for the copy.
uninstall() { # FOLDER ARGS...
  local folder=$1
  shift
  runSetup 0 "$folder/uninstall.exe" "$@"
  waitFor 30 bash -c "[ ! -e '$folder/uninstall.exe' ] && ! wine reg query 'HKCU\\$uninstallKey' >/dev/null 2>&1 && ! wine reg query 'HKLM\\$uninstallKey' >/dev/null 2>&1" ||
    fail "the uninstaller did not finish"
  sleep 1
}
# Everything a setup could leave: the files outside C:\windows and the registry's two trees.
# The folder of the uninstaller's running copy (%TEMP%\~nsuN.tmp) is the one thing that stays.
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | grep -v '/Temp/~nsu[0-9]*\.tmp' | sort)
  local tree
  for tree in HKCU 'HKLM\Software'; do
    wine reg export "$tree" "$work/tree.reg" /y >/dev/null 2>&1 || fail "reg export $tree"
    # Wine's own keys, and its console's, change as Wine runs.
    iconv -f UTF-16LE -t UTF-8 "$work/tree.reg" | tr -d '\r' | grep -v '^#time=' | awk '/^\[/ {wine = /\\Software\\Wine(\\|\])|^\[HKEY_CURRENT_USER\\Console(\\|\])/} !wine'
  done
}
bindPort='import socket,sys; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0", 39681)); s.listen()'
listening() { ! python3 -c "$bindPort" 2>/dev/null; }
notListening() { ! listening; }
windowsAre() { [ "$(probe count TallowickMobile)" = "$1" ]; }
# lnkStarts LNK PATH: the shortcut holds PATH (in UTF-16, as the link's target), in any case.
lnkStarts() {
  python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le").lower() not in open(sys.argv[1], "rb").read().lower())' "$1" "$2"
}

localAppData=$(winEcho '%LOCALAPPDATA%')
startMenu="$(winEcho '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs"
installDir="$localAppData\\Programs\\Tallowick Mobile"
installed=$(unixPath "$installDir")
data=$(unixPath "$localAppData\\TallowickMobile")
temp=$(unixPath "$(winEcho '%TEMP%')")
wine reg delete "$runKey" /v TallowickMobile /f >/dev/null 2>&1 || true
# Mounts of this namespace's own: a folder without write access, and a disk too small for the program.
mkdir "$WINEPREFIX/drive_c/ReadOnly" "$WINEPREFIX/drive_c/Full"
mount -t tmpfs -o ro,size=1m tmpfs "$WINEPREFIX/drive_c/ReadOnly"
mount -t tmpfs -o size=1m tmpfs "$WINEPREFIX/drive_c/Full"
trap 'umount "$WINEPREFIX/drive_c/ReadOnly" "$WINEPREFIX/drive_c/Full" 2>/dev/null; wine_desktop_cleanup' EXIT
snapshot >"$work/before"

step "silent per-user install: files, shortcut and uninstall entry"
runSetup 0 "$setup" /S
[ "$(cd "$installed" && ls | sort | tr '\n' ' ')" = "README.txt THIRD-PARTY-NOTICES.txt tallowick.exe uninstall.exe " ] ||
  fail "the folder holds: $(ls "$installed" | tr '\n' ' ')"
cmp -s "$installed/tallowick.exe" "$work/stage/tallowick.exe" || fail "tallowick.exe is not the zip's"
shortcut=$(unixPath "$startMenu\\Tallowick Mobile.lnk")
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
lnkStarts "$shortcut" "$installDir\\tallowick.exe" || fail "the shortcut does not start $installDir\\tallowick.exe"
key="HKCU\\$uninstallKey"
declare -A expected=(
  [DisplayName]="Tallowick Mobile" [DisplayVersion]="$version" [Publisher]="Tallowick Mobile"
  [DisplayIcon]="$installDir\\tallowick.exe,0" [InstallLocation]="$installDir"
  [UninstallString]="\"$installDir\\uninstall.exe\"" [QuietUninstallString]="\"$installDir\\uninstall.exe\" /S"
  [NoModify]=0x1 [NoRepair]=0x1)
for value in "${!expected[@]}"; do
  [ "$(regValue "$key" "$value")" = "${expected[$value]}" ] || fail "$value is '$(regValue "$key" "$value")', wanted '${expected[$value]}'"
done
size=$(($(regValue "$key" EstimatedSize)))
[ "$size" -ge $(($(du -k "$installed/tallowick.exe" | cut -f1) - 4)) ] || fail "EstimatedSize $size KB is less than the program"
keyAbsent "HKLM\\$uninstallKey" || fail "a per-user install wrote HKLM"

step "the installed receiver answers the phone"
wine "$installed/tallowick.exe" >/dev/null 2>&1 &
wine_desktop_track $!
waitFor 60 visibleIs 1 || fail "the window did not appear"
clickButton 1
waitFor 10 captionIs 1 "Hide code" || fail "the code was not shown"
sleep 0.5
import -window root "$work/code.png"
payload=$(zbarimg -q --raw "$work/code.png" 2>/dev/null | head -n1)
[[ $payload == "$address|"* ]] || fail "unexpected payload '$payload'"
ask() { "$phone" "$payload" --host 127.0.0.1 "$@"; }
reply=$(ask status) || fail "status: $reply"
cp "$data/pairing" "$work/pairing-before"

step "a newer setup upgrades the running receiver; the phone stays paired"
runSetup 0 "$work/newer-setup.exe" /S
[ "$(regValue "$key" DisplayVersion)" = "$newer" ] || fail "DisplayVersion after the upgrade: $(regValue "$key" DisplayVersion)"
waitFor 30 listening || fail "the upgraded receiver was not started again"
cmp -s "$data/pairing" "$work/pairing-before" || fail "the pairing key changed"
reply=$(ask status) || fail "status after the upgrade: $reply"
windowsAre 1 || fail "$(probe count TallowickMobile) receivers after the upgrade"

step "an older setup is refused and changes nothing"
(cd "$installed" && sha256sum ./* >"$work/sums")
runSetup 3 "$setup" /S
[ "$(regValue "$key" DisplayVersion)" = "$newer" ] || fail "the older setup changed DisplayVersion"
(cd "$installed" && sha256sum --quiet -c "$work/sums") || fail "the older setup changed files"

step "tallowick.exe --quit ends the running receiver"
runSetup 0 "$installed/tallowick.exe" --quit
waitFor 10 notListening || fail "still listening after --quit"
windowsAre 0 || fail "a receiver window is left after --quit"
runSetup 0 "$installed/tallowick.exe" --quit  # nothing runs: nothing to do

step "a receiver that does not end within 10 s stops the upgrade, nothing changed"
wine "$stubbornExe" 40 >/dev/null 2>&1 &
stubborn=$!
wine_desktop_track "$stubborn"
waitFor 20 windowsAre 1 || fail "no stubborn window"
started=$SECONDS
runSetup 2 "$work/newer-setup.exe" /S
[ $((SECONDS - started)) -ge 9 ] || fail "the setup gave up after $((SECONDS - started)) s"
(cd "$installed" && sha256sum --quiet -c "$work/sums") || fail "the refused upgrade changed files"
ls "$installed" | grep -q '\.new$' && fail "staged files were left: $(ls "$installed")"
kill "$stubborn" 2>/dev/null || true
waitFor 20 windowsAre 0 || fail "the stubborn window stayed"

step "the silent uninstaller ends the receiver and leaves only the data folder"
wine "$installed/tallowick.exe" --background >/dev/null 2>&1 &
wine_desktop_track $!
waitFor 30 listening || fail "the receiver did not start"
runCommand="\"$installDir\\tallowick.exe\" --background"
wine reg add "$runKey" /v TallowickMobile /t REG_SZ /d "$runCommand" /f >/dev/null 2>&1
[ "$(regValue "$runKey" TallowickMobile)" = "$runCommand" ] || fail "reg add of the Run value"
uninstall "$installed" /S
listening && fail "the receiver still runs after the uninstall"
snapshot >"$work/after"
diff "$work/before" "$work/after" | grep '^[<>]' | grep -v "^> \./users/[^/]*/AppData/Local/TallowickMobile\(/\|$\)" >"$work/left" || true
[ ! -s "$work/left" ] || fail "the uninstall left: $(cat "$work/left")"
[ -f "$data/pairing" ] || fail "the data folder was removed without /REMOVEDATA"

step "the pages: Enter through them, the last one's Start and Start with Windows; the uninstaller keeps the data on No"
# The page shown is told by the caption of the button that leads on (id 1).
nextIs() { [ "$(probe caption '#32770' 1)" = "$1" ]; }
# press CAPTION: waits for the page whose button reads CAPTION, then presses Enter.
press() {
  waitFor 30 nextIs "$1" || fail "no page with the button $1 (it reads '$(probe caption '#32770' 1)')"
  sleep 0.5
  xdotool key Return
}
wine "$setup" >/dev/null 2>&1 &
pages=$!
wine_desktop_track "$pages"
press "&Next >"  # who will use it: just for me, the default
press "&Install"
waitFor 30 nextIs "&Finish" || fail "no last page"
[ -f "$installed/uninstall.exe" ] || fail "the pages installed nothing"
sleep 0.5
xdotool key alt+w  # tick Start with Windows
press "&Finish"
waitFor 30 listening || fail "the last page did not start the receiver"
waitFor 30 exited "$pages" || fail "the setup did not end after Finish"
[ "$(regValue "$runKey" TallowickMobile)" = "$runCommand" ] || fail "the Run value is '$(regValue "$runKey" TallowickMobile)'"
wine "$installed/uninstall.exe" >/dev/null 2>&1 &
press "&Uninstall"
waitFor 30 notListening || fail "the uninstaller did not end the receiver"
dialogsAre() { [ "$(probe count '#32770')" = "$1" ]; }  # the uninstaller's window, and its question
waitFor 30 dialogsAre 2 || fail "the uninstaller did not ask about the data"
sleep 0.5
xdotool key Return  # remove the data too? No, the default
waitFor 10 dialogsAre 1 || fail "the question stayed"
press "&Close"
waitFor 20 dialogsAre 0 || fail "the uninstaller did not close"
# The uninstaller's window ends before its helper files in %TEMP% are gone.
waitFor 20 bash -c "! ls -d '$temp'/ns*.tmp >/dev/null 2>&1" || fail "left in %TEMP%: $(ls "$temp")"
snapshot >"$work/after"
diff "$work/before" "$work/after" | grep '^[<>]' | grep -v "^> \./users/[^/]*/AppData/Local/TallowickMobile\(/\|$\)" >"$work/left" || true
[ ! -s "$work/left" ] || fail "the uninstall left: $(cat "$work/left")"

step "a user folder with spaces and letters outside ASCII; /REMOVEDATA removes the data too"
# The user's local application data moved into such a folder, as a Windows user name gives it.
shellFolders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
oddUser='C:\Users\Ünïcode Tëst 中文'
oddLocal="$oddUser\AppData\Local"
cachedFolders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
oldLocal=$(regValue "$shellFolders" 'Local AppData')
oldCached=$(regValue "$cachedFolders" 'Local AppData')
wine reg add "$shellFolders" /v 'Local AppData' /t REG_EXPAND_SZ /d "$oddLocal" /f >/dev/null 2>&1
odd="$oddLocal\Programs\Tallowick Mobile"
oddUnix=$(unixPath "$odd")
runSetup 0 "$setup" /S
[ -f "$oddUnix/tallowick.exe" ] || fail "nothing installed in $odd"
[ "$(regValue "$key" UninstallString)" = "\"$odd\\uninstall.exe\"" ] || fail "UninstallString: $(regValue "$key" UninstallString)"
[ "$(regValue "$key" QuietUninstallString)" = "\"$odd\\uninstall.exe\" /S" ] || fail "QuietUninstallString: $(regValue "$key" QuietUninstallString)"
[ "$(regValue "$key" InstallLocation)" = "$odd" ] || fail "InstallLocation: $(regValue "$key" InstallLocation)"
lnkStarts "$shortcut" "$odd\\tallowick.exe" || fail "the shortcut does not start $odd\\tallowick.exe"
oddRun="\"$odd\\tallowick.exe\" --background"
wine reg add "$runKey" /v TallowickMobile /t REG_SZ /d "$oddRun" /f >/dev/null 2>&1
[ "$(regValue "$runKey" TallowickMobile)" = "$oddRun" ] || fail "reg add of the Run value"
oddData=$(unixPath "$oddLocal\\TallowickMobile")
mkdir -p "$oddData" && echo key >"$oddData/pairing"
uninstall "$oddUnix" /S /REMOVEDATA
[ -e "$oddData" ] && fail "/REMOVEDATA left $oddData"
rmdir "$(unixPath "$oddLocal")" "$(unixPath "$oddUser\\AppData")" "$(unixPath "$oddUser")" ||
  fail "the uninstall left files in $oddUser: $(find "$(unixPath "$oddUser")")"
if [ -n "$oldLocal" ]; then
  wine reg add "$shellFolders" /v 'Local AppData' /t REG_EXPAND_SZ /d "$oldLocal" /f >/dev/null 2>&1
else
  wine reg delete "$shellFolders" /v 'Local AppData' /f >/dev/null 2>&1
fi
# The shell's cache of the resolved folder.
wine reg add "$cachedFolders" /v 'Local AppData' /t REG_SZ /d "$oldCached" /f >/dev/null 2>&1
rm -r "$data"  # kept by the first uninstall
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || fail "the uninstall with /REMOVEDATA left: $(grep '^[<>]' "$work/left")"

step "a folder without write access and a full disk: refused, nothing changed"
runSetup 2 "$setup" /S '/D=C:\ReadOnly\TallowickMobile'  # unquoted: no spaces
runSetup 2 "$setup" /S '/D=C:\Full\TallowickMobile'
[ -z "$(ls -A "$WINEPREFIX/drive_c/Full")" ] || fail "the full disk holds: $(cd "$WINEPREFIX/drive_c/Full" && find . -ls)"
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || fail "the refused installs left: $(grep '^[<>]' "$work/left")"

step "all users, chosen on the first page: the firewall rule for private networks, and its removal"
netsh=$WINEPREFIX/drive_c/windows/system32/netsh.exe
cp "$recordExe" "$netsh"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe=n"  # the file, not Wine's own netsh
export TALLOWICK_RECORD
TALLOWICK_RECORD=$(winepath -w "$work/netsh.txt" 2>/dev/null | tr -d '\r')
programFiles=$(winEcho '%ProgramFiles%')
allDir="$programFiles\\Tallowick Mobile"
allUnix=$(unixPath "$allDir")
# Chosen on the first page; the last page's Start left unticked (it starts through Explorer).
wine "$setup" >/dev/null 2>&1 &
pages=$!
wine_desktop_track "$pages"
waitFor 30 nextIs "&Next >" || fail "no first page"
sleep 0.5
xdotool key alt+a  # for all users
press "&Next >"
press "&Install"
waitFor 30 nextIs "&Finish" || fail "no last page"
sleep 0.5
xdotool key alt+s  # untick Start
press "&Finish"
waitFor 30 exited "$pages" || fail "the setup did not end after Finish"
[ -f "$allUnix/tallowick.exe" ] || fail "nothing installed in $allDir"
[ "$(regValue "HKLM\\$uninstallKey" InstallLocation)" = "$allDir" ] || fail "no HKLM entry for $allDir"
keyAbsent "HKCU\\$uninstallKey" || fail "an all-users install wrote HKCU's entry"
[ -f "$(unixPath "$(winEcho '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs\\Tallowick Mobile.lnk")" ] ||
  fail "no shortcut in the all-users Start menu"
sys='C:\windows\system32\netsh.exe'
rule='name="Tallowick Mobile" dir=in'
deleteLine="\"$sys\" advfirewall firewall delete rule $rule program=\"$allDir\\tallowick.exe\""
addLine="\"$sys\" advfirewall firewall add rule $rule action=allow program=\"$allDir\\tallowick.exe\" enable=yes profile=private protocol=TCP localport=39681"
[ "$(tr -d '\r' <"$work/netsh.txt")" = "$deleteLine"$'\n'"$addLine" ] || fail "netsh ran: $(cat "$work/netsh.txt")"
rm "$work/netsh.txt"
uninstall "$allUnix" /S
[ "$(tr -d '\r' <"$work/netsh.txt")" = "$deleteLine" ] || fail "the uninstaller's netsh: $(cat "$work/netsh.txt")"
rm "$work/netsh.txt"

step "all users: a failing or missing netsh ends with nothing changed"
export TALLOWICK_RECORD_STATUS=1
runSetup 2 "$setup" /S /ALLUSERS
unset TALLOWICK_RECORD_STATUS
[ -e "$allUnix" ] && fail "the failed install left $allDir: $(ls "$allUnix")"
keyAbsent "HKLM\\$uninstallKey" || fail "the failed install left its HKLM entry"
rm "$netsh"
runSetup 2 "$setup" /S /ALLUSERS
[ -e "$allUnix" ] && fail "the install without netsh made $allDir"
snapshot | grep -v 'netsh' >"$work/after"
grep -v 'netsh' "$work/before" | diff - "$work/after" >"$work/left" || fail "the refused installs left: $(grep '^[<>]' "$work/left")"

step "under a Chinese (Simplified) Windows the setup speaks Chinese"
# Wine takes the UI language from the C library's locale, built into a private folder.
mkdir "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" 2>/dev/null || fail "cannot build the zh_CN locale"
LOCPATH=$work/locale LC_ALL=zh_CN.UTF-8 wine "$setup" >/dev/null 2>&1 &
chinese=$!
wine_desktop_track "$chinese"
chineseShown() { probe box "Tallowick Mobile 安装" >/dev/null; }
waitFor 30 chineseShown || fail "no setup window with a Chinese caption"
probe box "Tallowick Mobile 安装" | grep -F "为谁安装羽驿？" >/dev/null || fail "the first page is not in Chinese: $(probe box "Tallowick Mobile 安装")"
kill "$chinese"

echo "installer e2e: all checks passed"
