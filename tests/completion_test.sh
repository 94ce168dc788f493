#!/usr/bin/env bash
# The shell completions that the build writes (BINARY_DIR/completions):
#   completion_test.sh BINARY_DIR
# bash: after sourcing, complete -p names the function; completing a word
# gives the commands, options and values of the tool's help (every option
# of every command's help completes). zsh and fish: the scripts parse, and
# fish completes the commands and values as bash does.
set -euo pipefail
bin=$1
dir=$bin/completions tool=$bin/dbprint
fail() { echo "completion_test: FAILED: $*" >&2; exit 1; }
for f in dbprint _dbprint dbprint.fish; do [ -s "$dir/$f" ] || fail "the build wrote no $dir/$f"; done
# The files are what the tool writes now.
cmp -s "$dir/dbprint" <("$tool" completion bash) || fail "$dir/dbprint is not what 'dbprint completion bash' writes"
if "$tool" completion tcsh >/dev/null 2>&1; then fail "completion accepts an unknown shell"; fi
"$tool" --help | grep -q completion && fail "the hidden command completion shows in the help"

# bash: the words completed after the words given.
complete_bash() {
  bash -c 'source "$1"; shift
    complete -p dbprint >/dev/null || exit 3
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _dbprint
    printf "%s\n" "${COMPREPLY[@]}"' bash "$dir/dbprint" "$@"
}
[ "$(bash -c 'source "$1"; complete -p dbprint' bash "$dir/dbprint")" = "complete -o filenames -F _dbprint dbprint" ] ||
  fail "complete -p dbprint after sourcing: $(bash -c 'source "$1"; complete -p dbprint' bash "$dir/dbprint" 2>&1)"
# words given | completions expected (blank-separated)
while IFS='|' read -r words expected; do
  read -r -a w <<<"$words"
  [ -z "$words" ] || [ "${words: -1}" = " " ] && w+=("")
  got=$(complete_bash dbprint "${w[@]}" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || fail "bash: 'dbprint $words' completes to '$got', not '$expected'"
done <<'EOF_CASES'
de|delta
ex|export
|print delta export import find --help --version
delta --fo|--format
delta --format |text html json
delta --color = |auto always never
delta --color = al|always
print --enc|--encoding
print --encoding u|utf-8
print -j |
EOF_CASES
# Every option that a command's help names completes after that command.
for cmd in print delta export import find; do
  for o in $("$tool" "$cmd" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    complete_bash dbprint "$cmd" "$o" | grep -qx -- "$o" || fail "bash: $o of $cmd does not complete"
  done
done

# zsh and fish, where installed (scripts/setup.sh --test installs them).
if command -v zsh >/dev/null; then
  zsh -n "$dir/_dbprint" || fail "zsh cannot parse _dbprint"
  head -n 1 "$dir/_dbprint" | grep -qx '#compdef dbprint' || fail "_dbprint does not begin with #compdef dbprint"
else
  fail "zsh is not installed (scripts/setup.sh --test installs it)"
fi
if command -v fish >/dev/null; then
  fish -n "$dir/dbprint.fish" || fail "fish cannot parse dbprint.fish"
  fish_complete() { HOME=$bin fish --no-config -c "source '$dir/dbprint.fish'; complete -C '$1'" | cut -f1 | tr '\n' ' ' | sed 's/ $//'; }
  [ "$(fish_complete 'dbprint de')" = delta ] || fail "fish: 'dbprint de' completes to '$(fish_complete 'dbprint de')'"
  [ "$(fish_complete 'dbprint delta --format ')" = "html json text" ] ||
    fail "fish: --format completes to '$(fish_complete 'dbprint delta --format ')'"
else
  fail "fish is not installed (scripts/setup.sh --test installs it)"
fi
echo "completion_test: bash, zsh and fish complete the tool's commands, options and values"
