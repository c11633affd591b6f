# What both package scripts start from, sourced with their BUILD_DIR OUT_DIR arguments:
# source_dir, build and out as absolute paths (out made), the version, and the time stamp
# of every packaged file: the last commit's, so the same sources give the same package.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$(cat "$build/version")
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)}
