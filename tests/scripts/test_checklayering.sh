#!/usr/bin/env bash
# Tries scripts/check-layering on small source trees: one that keeps every rule, with layers and folders that
# are still to come, must pass; each upward include must fail and be named.
#
#   test_checklayering.sh PATH_TO_CHECK_LAYERING
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# put FILE LINE...: writes a source file under the tree's src/.
put() {
    local file=$work/src/$1
    shift
    mkdir -p "${file%/*}"
    printf '%s\n' "$@" >"$file"
}

goodTree() {
    rm -rf "$work/src"
    put platform/net/tcpstream.h '#pragma once' '#include <QObject>' '#include "platform/net/udpendpoint.h"'
    put platform/sound/soundbuffer.cpp '#include "platform/sound/soundbuffer.h"' '#include "platform/registry/key.h"'
    put platform/g729/g729.cpp '#include "../net/tcpstream.h"'
    put camlet/control/camletx.cpp '#include "camlet/media/mp4codec.h"' '#include "platform/net/tcpstream.h"'
    put camlet/automation/camletxdispids.h '#pragma once' '#include "platform/automation/dispatch/dispatchobject.h"'
    put imaging/toolkit.cpp '#include "imaging/panel.h"' '#include "camlet/media/framedrawing.h"' \
        '#include "platform/capture/device.h"'
    put desktop/ui/foldpanel.cpp '#include "desktop/ui/panel.h"' '#include "platform/shell/recordvolumes.h"'
    put desktop/startup/serverprogram.cpp '#include "desktop/startup/application.h"' \
        '#include "platform/automation/localserver/serverregistration.h"'
    put unilet/app/host.cpp '#include "camlet/automation/camletxdispids.h"' '#include "unilet/app/pagecontrol.h"' \
        '#include "desktop/ui/panel.h"' '#include <libavcodec/avcodec.h>' '#include "support/video/fakevideoserver.h"'
    put mosaiq/main.cpp '#include "desktop/settings/nyreg.h"' '#include "desktop/ui/panel.h"' \
        '#include "desktop/resolution/servermodel.h"' '#include "camlet/automation/camletxdispids.h"'
    put voxlet/voxlet.cpp '#include "imaging/toolkit.h"' '#include "camlet/media/mp4codec.h"' \
        '#include "platform/g729/g729.h"' '#include "desktop/startup/serverprogram.h"' \
        '// #include "unilet/app/host.h" is only a comment'
    put codecset/main.cpp '#include "platform/video/codec/compressortable.h"' '#include "codecset/page.h"' \
        '#include "desktop/startup/application.h"'
}

expectPass() {
    local output
    if ! output=$(bash "$check" "$work/src" 2>&1); then
        echo "FAIL: $1: the check failed on a tree that keeps the rules:"
        echo "$output"
        failures=$((failures + 1))
    fi
}

# expectFail NAME FILE LINE: the good tree plus one file; the check must fail and name that file.
expectFail() {
    local name=$1 file=$2 line=$3 output status
    goodTree
    put "$file" "$line"
    output=$(bash "$check" "$work/src" 2>&1)
    status=$?
    if [ "$status" -ne 1 ] || [[ $output != *"src/$file"* ]]; then
        echo "FAIL: $name: expected a failure naming src/$file, got status $status:"
        echo "$output"
        failures=$((failures + 1))
    fi
}

goodTree
expectPass "good tree"

expectFail "platform includes the control" platform/net/x.cpp '#include "camlet/control/camletx.h"'
expectFail "new platform folder includes a program" platform/sound/x.cpp '#include "voxlet/voxlet.h"'
expectFail "platform includes imaging" platform/capture/x.cpp '#include "imaging/toolkit.h"'
expectFail "platform includes codecset" platform/shell/x.cpp '#include "codecset/page.h"'
expectFail "platform includes upward by a relative path" platform/net/y.cpp '#include "../../camlet/media/x.h"'
expectFail "platform includes upward in angle brackets" platform/net/z.cpp '#include <desktop/ui/panel.h>'
expectFail "control includes a program" camlet/control/x.cpp '#include "unilet/app/host.h"'
expectFail "control includes mosaiq" camlet/media/x.cpp '  #  include "mosaiq/grid.h"'
expectFail "control includes imaging" camlet/roi/x.cpp '#include "imaging/toolkit.h"'
expectFail "program includes another program" unilet/app/x.cpp '#include "mosaiq/grid.h"'
expectFail "mosaiq includes unilet's window" mosaiq/x.cpp '#include "unilet/app/mainform.h"'
expectFail "mosaiq includes unilet's texts" mosaiq/y.cpp '#include "unilet/app/uistrings.h"'
expectFail "voxlet includes unilet's start-up" voxlet/y.cpp '#include "unilet/startup/serverprogram.h"'
expectFail "the shared floor includes a program" desktop/ui/x.cpp '#include "unilet/app/mainform.h"'
expectFail "the shared floor includes the control's contract" desktop/startup/x.cpp \
    '#include "camlet/automation/camletxdispids.h"'
expectFail "the shared floor includes imaging" desktop/settings/x.cpp '#include "imaging/toolkit.h"'
expectFail "the control includes the shared floor" camlet/control/y.cpp '#include "desktop/ui/panel.h"'
expectFail "voxlet includes codecset" voxlet/x.cpp '#include "codecset/page.h"'
expectFail "codecset includes voxlet" codecset/x.cpp '#include "voxlet/voxlet.h"'
expectFail "program includes the control's inside" unilet/app/y.cpp '#include "camlet/control/camletx.h"'
expectFail "program includes the control's automation" mosaiq/y.cpp '#include "camlet/automation/camletximpl.h"'
expectFail "imaging includes a program" imaging/x.cpp '#include "voxlet/voxlet.h"'
expectFail "a top folder without a rule" newlayer/x.cpp '#include "platform/net/tcpstream.h"'
expectFail "imaging includes a program from the tree's root" imaging/x.cpp '#include "src/unilet/app/recordpath.h"'
expectFail "platform includes upward from the tree's root" platform/net/x.cpp '#include <src/camlet/control/camletx.h>'
expectFail "platform includes upward by a path through the root" platform/net/y.cpp \
    '#include "../../../src/desktop/ui/panel.h"'

# An include from the tree's root that keeps to its layer is weighed like any other.
goodTree
put imaging/rooted.cpp '#include "src/platform/capture/device.h"' '#include "src/imaging/panel.h"'
expectPass "includes from the tree's root that keep the rules"

# The canary: the real tree must pass, and a scratch copy of it with one upward include must fail. A check that
# skips some way of writing an include would let this through.
real=$(cd "$(dirname "$check")/../src" && pwd)
rm -rf "$work/src"
cp -r "$real" "$work/src"
expectPass "a copy of this tree"
canary=$(find "$work/src/imaging" -name '*.cpp' | sort | head -1)
printf '%s\n' '#include "src/unilet/app/recordpath.h"' >>"$canary"
output=$(bash "$check" "$work/src" 2>&1)
status=$?
if [ "$status" -ne 1 ] || [[ $output != *"${canary#"$work"/}"* ]]; then
    echo "FAIL: canary: an upward include added to ${canary#"$work"/} went through (status $status):"
    echo "$output"
    failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
    echo "test_checklayering: $failures case(s) failed"
    exit 1
fi
echo "test_checklayering: every case passed"
