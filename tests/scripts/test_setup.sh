#!/usr/bin/env bash
# Tries scripts/setup against stand-ins for dpkg-query, apt-get, id and sudo on a PATH of their own: every way it
# can fail must end with status 1 and a message that says what to do, and one package apt does not know must not
# keep the others from being installed.
#
#   test_setup.sh PATH_TO_SETUP
set -uo pipefail
setup=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-ins read their behaviour from the environment and record in $work/state (installed packages) and
# $work/apt.log (apt-get's calls).
mkdir -p "$work/bin" "$work/tools"
for tool in grep true; do
    ln -s "$(type -P "$tool")" "$work/tools/$tool"
done
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
grep -qx -- "$last" "$STATE" && printf 'install ok installed' && exit 0
exit 1
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_LOG"
for argument; do
    case $argument in
    update) [ -z "${UPDATE_FAILS:-}" ]; exit ;;
    esac
done
shift_to_packages=0
packages=""
for argument; do
    case $argument in
    install) shift_to_packages=1 ;;
    -*) ;;
    *) [ "$shift_to_packages" = 1 ] && packages="$packages $argument" ;;
    esac
done
for package in $packages; do
    case " ${UNKNOWN:-} " in *" $package "*) echo "E: Unable to locate package $package" >&2; exit 100 ;; esac
done
for package in $packages; do echo "$package" >>"$STATE"; done
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo "${USER_ID:-0}"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
if [ "$1" = -n ]; then
    [ -n "${SUDO_NEEDS_PASSWORD:-}" ] && echo "sudo: a password is required" >&2 && exit 1
    shift
fi
exec "$@"
STUB
chmod +x "$work"/bin/*

# The packages setup asks for, read from its own list.
mapfile -t all < <(sed -n '/^packages=(/,/^)/p' "$setup" | grep -v '^ *#' | sed '1d;$d' | tr ' ' '\n' | grep -v '^$')
[ ${#all[@]} -gt 5 ] || { echo "FAIL: could not read setup's package list"; exit 1; }

# run [VAR=value...]: runs setup with the stand-ins and no terminal; sets status and output.
run() {
    : >"$work/apt.log"
    output=$(env -i PATH="$work/bin:$work/tools" STATE="$work/state" APT_LOG="$work/apt.log" "$@" \
        "$bash" "$setup" ${ARGS:-} 2>&1 </dev/null)
    status=$?
}

# expect NAME STATUS TEXT...: the last run ended with STATUS and its output holds every TEXT.
expect() {
    local name=$1 want=$2 text
    shift 2
    local ok=1
    [ "$status" -eq "$want" ] || ok=0
    for text; do
        [[ $output == *"$text"* ]] || ok=0
    done
    if [ "$ok" -eq 0 ]; then
        echo "FAIL: $name: expected status $want and $*; got status $status:"
        echo "$output"
        failures=$((failures + 1))
    fi
}

installAllBut() {
    printf '%s\n' "${all[@]}" | grep -vx -e "$1" -e "${2:-$1}" >"$work/state"
}

installAllBut none
run
expect "all installed" 0 "every package is installed"
[ ! -s "$work/apt.log" ] || { echo "FAIL: all installed: apt-get was called"; failures=$((failures + 1)); }

installAllBut cmake
ARGS=--skip run
expect "--skip" 0 "skipped"
run HALVORIX_SKIP_SETUP=1
expect "HALVORIX_SKIP_SETUP" 0 "skipped"
[ ! -s "$work/apt.log" ] || { echo "FAIL: skipped: apt-get was called"; failures=$((failures + 1)); }

ARGS=--frobnicate run
expect "unknown option" 1 "unknown option '--frobnicate'" "usage"

run
expect "root installs what is missing" 0 "installed cmake"
grep -qx cmake "$work/state" || { echo "FAIL: root: cmake was not installed"; failures=$((failures + 1)); }

ARGS=--bench run
expect "--bench adds the benchmark library" 0 "installed libbenchmark-dev"

installAllBut cmake
mv "$work/bin/sudo" "$work/bin/sudo.off"
run USER_ID=1000
expect "neither root nor sudo" 1 "not root and has no sudo" "apt-get install cmake" "HALVORIX_SKIP_SETUP=1"
mv "$work/bin/sudo.off" "$work/bin/sudo"

run USER_ID=1000 SUDO_NEEDS_PASSWORD=1
expect "sudo wants a password, no terminal" 1 "password" "apt-get install cmake" "HALVORIX_SKIP_SETUP=1"

run USER_ID=1000
expect "sudo without a password installs" 0 "installed cmake"

installAllBut cmake ninja-build
run UNKNOWN=ninja-build
expect "one unknown package" 1 "could not install: ninja-build"
grep -qx cmake "$work/state" || { echo "FAIL: one unknown package kept cmake out"; failures=$((failures + 1)); }

installAllBut cmake
run UPDATE_FAILS=1
expect "update fails, install goes on" 0 "apt-get update' failed" "installed cmake"

rm "$work/bin/apt-get"
run
expect "no apt" 1 "no apt-get or dpkg-query" "HALVORIX_SKIP_SETUP=1"

if [ "$failures" -gt 0 ]; then
    echo "test_setup: $failures case(s) failed"
    exit 1
fi
echo "test_setup: every case passed"
