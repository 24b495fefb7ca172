#!/usr/bin/env bash
# The release tarball: NAME-VERSION/ holding the files git tracks, with the
# working tree's contents, and nothing else; in a tree without git, the
# tree's files but its build folders. The same bytes from every checkout of
# one commit, at any umask, path, time zone or file system: entries sorted
# by name, owner and group 0, every time EPOCH (SOURCE_DATE_EPOCH when that
# is set), folders 0755, files 0755 where git records them executable (in a
# tree without git: where the file is) and 0644 otherwise, gzip without a
# name or a time. The list of files comes from git separated by NUL bytes,
# so that no name, whatever bytes it holds, is taken for another.
# Usage: source_tarball.sh SOURCE_DIR BUILD_DIR NAME-VERSION EPOCH
set -euo pipefail
source_dir=$(cd "$1" && pwd -P)
build_dir=$2 top=$3 epoch=${SOURCE_DATE_EPOCH:-$4}
output="$build_dir/$top.tar.gz"

stage=$(mktemp -d "${TMPDIR:-/tmp}/nameswap-source.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$top"

add() { # MODE PATH: a file, or (MODE link) a symbolic link, of the tree
  local path=$2 into="$stage/$top/$2"
  case $path in */*) mkdir -p "${into%/*}" ;; esac
  if [[ $1 == link ]]; then
    cp -P "$source_dir/$path" "$into"
  else
    cp "$source_dir/$path" "$into"
    chmod "$1" "$into"
  fi
}

git_top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null || true)
if [[ -n $git_top && $(cd "$git_top" && pwd -P) == "$source_dir" ]]; then
  # "MODE OBJECT STAGE<TAB>PATH", each ended by a NUL.
  while IFS= read -r -d '' entry; do
    path=${entry#*$'\t'}
    mode=${entry%% *}
    # Deleted in the working tree, or a submodule: not a file to ship.
    [[ -e $source_dir/$path || -L $source_dir/$path ]] || continue
    case $mode in
      100755) add 0755 "$path" ;;
      120000) add link "$path" ;;
      160000) ;;
      *) add 0644 "$path" ;;
    esac
  done < <(git -C "$source_dir" ls-files --stage -z)
else
  build_real=$(cd "$build_dir" && pwd -P)
  while IFS= read -r -d '' path; do
    path=${path#./}
    if [[ -L $source_dir/$path ]]; then
      add link "$path"
    elif [[ -x $source_dir/$path ]]; then
      add 0755 "$path"
    else
      add 0644 "$path"
    fi
  done < <(cd "$source_dir" && find . \( -path ./.git -o -path './build*' -o -path './obj-*' \
    -o -path "./${build_real#"$source_dir"/}" \) -prune -o \( -type f -o -type l \) -print0)
fi
find "$stage/$top" -type d -exec chmod 0755 {} +

tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -C "$stage" -cf - "$top" | gzip -9n >"$output.part"
mv "$output.part" "$output"
echo "wrote $output"
