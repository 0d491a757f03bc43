#!/usr/bin/env bash
# Shows that scripts/check-tree fails on each kind of offence and names the file and line: a
# small tree with one offence of each kind, and a clean copy of it that passes.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {
    local dir=$1
    mkdir -p "$dir"/{profiles,input,hud,app,platform/x11,platform/shared/tests}
    cp "$repo/.clang-format" "$dir/"
    printf '#pragma once\n' >"$dir/platform/platform.h"
    printf '#pragma once\n#include <map>\n\n#include "platform/platform.h"\n' >"$dir/profiles/store.h"
    printf '#pragma once\n#include "profiles/store.h"\n' >"$dir/input/keys.h"
    printf '#pragma once\n#include <nlohmann/json.hpp>\n' >"$dir/hud/hud.h"
    printf '#include "hud/hud.h"\n#include "input/keys.h"\n' >"$dir/app/app.cpp"
    printf '#include "app/app.h"\n' >"$dir/platform/x11/main.cpp"
    printf '#pragma once\n#include <thread>\n\n#include "platform/platform.h"\n' >"$dir/platform/shared/disk.h"
    printf '#include "platform/shared/disk.h"\n' >"$dir/platform/x11/disk.cpp"
    printf '#include <gtest/gtest.h>\n' >"$dir/platform/shared/tests/disk_test.cpp"
}

make_tree "$work/clean"
if ! out=$("$repo/scripts/check-tree" "$work/clean"); then
    echo "FAIL: a clean tree was refused:"
    echo "$out"
    exit 1
fi

make_tree "$work/bad"
printf '#pragma once\n#include <map>\n#include <unistd.h>\n#include "../app/app.h"\n' >"$work/bad/profiles/store.h"
printf '#pragma once\n#include "platform/sim/sim.h"\n#include "profiles/store.h"\n' >"$work/bad/input/keys.h"
printf '#include "app/app.h"\n' >"$work/bad/platform/x11/tray.cpp"
printf '#pragma once\n#include <X11/Xlib.h>\n' >"$work/bad/hud/hud.h"
printf 'int   f( ){return 1;}\n' >"$work/bad/app/app.cpp"
printf '#pragma once\n#include <unistd.h>\n#include "platform/x11/disk.h"\n' >"$work/bad/platform/shared/disk.h"

out=$("$repo/scripts/check-tree" "$work/bad")
status=$?
expected=(
    "profiles/store.h:3: the core includes <unistd.h>"
    "profiles/store.h:4: the core includes \"../app/app.h\", which is outside the core"
    "input/keys.h:2: the core includes \"platform/sim/sim.h\", which is outside the core"
    "hud/hud.h:2: the core includes <X11/Xlib.h>"
    "platform/x11/tray.cpp:1: a backend includes \"app/app.h\" outside its entry point"
    "app/app.cpp:1: not formatted as .clang-format says"
    "platform/shared/disk.h:2: platform/shared/ includes <unistd.h>"
    "platform/shared/disk.h:3: platform/shared/ includes \"platform/x11/disk.h\", which is neither"
)
failed=0
if [ "$status" -ne 1 ]; then
    echo "FAIL: exit status $status, expected 1"
    failed=1
fi
for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" <<<"$out"; then
        echo "FAIL: missing offence: $line"
        failed=1
    fi
done
if [ "$(grep -c ': ' <<<"$out")" -ne $((${#expected[@]} + 1)) ]; then
    echo "FAIL: unexpected offences"
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    echo "--- check-tree said:"
    echo "$out"
    exit 1
fi
echo "check-tree refuses each offence with its file and line"
