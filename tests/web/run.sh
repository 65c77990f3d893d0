#!/usr/bin/env bash
# Builds the page (./web.sh) and plays it in headless Chromium
# (page_test.mjs), with the test's driver installed as its lock file says.
#
#   run.sh NATIVE-ZELBRIK [SHOTS-DIR]   (the native game checks the replay
#                                        and draws the golden tick)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
"$top/web.sh"
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
node "$here/page_test.mjs" "$top/build-web" "$1" "$top/tests/replays" "${2:-}"
