#!/usr/bin/env bash
# The release tarball: NAME-VERSION/ holding the files of the commit checked
# out (HEAD), as committed, and nothing else; in a tree without git, the
# tree's files but its build folders. A working tree that differs from HEAD
# gets a warning naming what is left out of the tarball. The same bytes from
# every checkout of one commit, and from the tree without git that its
# tarball unpacks to, for any builder, at any umask, path, time zone or file
# system: entries sorted by name, owner and group 0, every time EPOCH
# (SOURCE_DATE_EPOCH when that is set), folders 0755, files 0755 where git
# records them executable (in a tree without git: where the file is) and
# 0644 otherwise, gzip without a name or a time. (git archive alone cannot:
# it writes the commit's id into the archive and dates every entry by the
# commit.) Names come from git separated by NUL bytes, so that no name,
# whatever bytes it holds, is taken for another.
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
  # The commit's files as git stores them, each blob written out whole
  # ("MODE TYPE OBJECT<TAB>PATH", NUL-ended): no attribute, filter or
  # line-end setting of the builder's (core.autocrlf, core.eol,
  # .git/info/attributes) changes a byte, as they would in git archive.
  while IFS= read -r -d '' entry; do
    path=${entry#*$'\t'}
    meta=${entry%%$'\t'*}
    mode=${meta%% *} object=${meta##* }
    into="$stage/$top/$path"
    case $mode in
      100755 | 100644 | 120000) ;;
      *) continue ;; # a submodule (160000): not shipped
    esac
    case $path in */*) mkdir -p "${into%/*}" ;; esac
    if [[ $mode == 120000 ]]; then
      ln -s "$(git -C "$source_dir" cat-file blob "$object")" "$into"
    else
      git -C "$source_dir" cat-file blob "$object" >"$into"
      chmod "${mode:3}" "$into"
    fi
  done < <(git -C "$source_dir" ls-tree -r -z --full-tree HEAD)
  # What the working tree changes in the commit's files is not in the
  # tarball: said, so that nobody takes it for being there. A rename or a
  # copy is one entry of two paths, the new one first ("XY NEW", then OLD).
  left_out=()
  renamed=""
  while IFS= read -r -d '' entry; do
    if [[ -n $renamed ]]; then
      left_out+=("$entry -> $renamed")
      renamed=""
    elif [[ ${entry:0:2} == *[RC]* ]]; then
      renamed=${entry:3}
    else
      left_out+=("${entry:3}")
    fi
  done < <(git -C "$source_dir" status --porcelain=v1 -z --untracked-files=no)
  if ((${#left_out[@]} > 0)); then
    printf 'warning: the tarball holds the commit (HEAD); the working tree'"'"'s changes to these files are left out: %s\n' \
      "${left_out[*]}" >&2
  fi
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
