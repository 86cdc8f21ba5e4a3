# Sourced by the command-line tests that stop at the first failure: takes the
# drumlo-cli path from $1 into CLI, works in a scratch folder (removed on
# exit) that also holds the data folder, and defines fail.
set -u
CLI=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export DRUMLO_DATA_DIR=$dir/data
fail() { echo "FAIL: $*"; exit 1; }
