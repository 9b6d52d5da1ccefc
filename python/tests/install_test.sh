#!/usr/bin/env bash
# pip install ./python as the README says, with no package index: into a fresh virtual
# environment that sees Debian's packages, from a copy of the source tree. Then the
# installed module, imported from elsewhere, converts a frame and its examples run.
#   install_test.sh PYTHON SOURCE_DIR
set -euo pipefail
python=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -C "$source" --exclude=./build --exclude=./.git --exclude=./python/build \
  --exclude='./python/*.egg-info' -cf - . | tar -C "$work/src" -xf -
"$python" -m venv --system-site-packages "$work/env"
JOBS=2 "$work/env/bin/pip" install --no-index --no-build-isolation "$work/src/python" \
  > "$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }
cd "$work"
"$work/env/bin/python" - "$work/env" "$source/VERSION" <<'PY'
import doctest, sys
import numpy as np
import tarvik, tarvik._tarvik
assert tarvik.__file__.startswith(sys.argv[1]), tarvik.__file__
assert tarvik.__version__ == open(sys.argv[2]).read().strip(), tarvik.__version__
bgr = tarvik.convert(np.full((4, 16), 128, np.uint8), "Y422")
assert bgr.shape == (4, 8, 3) and (bgr == 128).all(), bgr
for module in (tarvik, tarvik._tarvik):
    result = doctest.testmod(module)
    assert result.attempted and not result.failed, module
print("installed", tarvik.__file__)
PY
