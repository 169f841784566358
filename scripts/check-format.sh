#!/usr/bin/env bash
# Fails when a C or C++ file differs from what clang-format makes of it (settings in
# .clang-format). Only the files changed since the base are checked, which keeps the check
# fast: the base is the merge base with main, or the previous commit when HEAD is on main.
# Without such a base (no git, a shallow clone that lacks it) every file is checked.
#
# With --fix it formats those same files in place instead. Only C and C++ files are ever given
# to clang-format: it takes any other file for C++, and reflowed the READMEs ("# vwx" became
# "#vwx", lines broke at colons). Format with this script, not with clang-format on a list of
# changed files; .clang-format-ignore keeps Markdown out for clang-format 18 and later as well.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
fi

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found" >&2
  exit 1
fi

pattern='\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$'
# Folders of the tree that hold our own sources; build folders are not among them.
folders=(src tests fuzz bench)

whole_tree() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "${folders[@]}" | grep -E "$pattern" || true
  else
    find "${folders[@]}" -type f 2>/dev/null | grep -E "$pattern" || true
  fi
}

base=""
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for ref in origin/main main; do
    if git rev-parse --verify -q "$ref^{commit}" >/dev/null; then
      # In a shallow clone the merge base may lie outside the fetched history.
      if mb=$(git merge-base HEAD "$ref" 2>/dev/null); then
        if [ "$mb" = "$(git rev-parse HEAD)" ]; then
          # HEAD is on main: check what its own commit changed.
          base=$(git rev-parse -q --verify "HEAD~1^{commit}" 2>/dev/null || true)
        else
          base=$mb
        fi
      fi
      break
    fi
  done
fi

files=()
if [ -n "$base" ]; then
  # Against the working tree, so that uncommitted edits are checked too; deleted files drop out.
  while IFS= read -r f; do
    [ -f "$f" ] && files+=("$f")
  done < <(git diff --name-only --diff-filter=ACMR "$base" -- "${folders[@]}" | grep -E "$pattern" || true)
  echo "check-format: ${#files[@]} changed file(s) since $(git rev-parse --short "$base")"
else
  while IFS= read -r f; do files+=("$f"); done < <(whole_tree)
  echo "check-format: no base commit known, checking all ${#files[@]} file(s)"
fi

if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi
if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" -i
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --dry-run -Werror; then
  echo "check-format: run bash scripts/check-format.sh --fix to format them" >&2
  exit 1
fi
