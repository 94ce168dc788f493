#!/usr/bin/env bash
# The manual page as built (BINARY_DIR/dbprint.1):
#   manual_test.sh BINARY_DIR
# groff renders it without a warning, and it names the version, every
# command and every option that the tool's help lists.
set -euo pipefail
bin=$1
page=$bin/dbprint.1 tool=$bin/dbprint
fail() { echo "manual_test: FAILED: $*" >&2; exit 1; }
command -v groff >/dev/null || fail "groff is not installed (scripts/setup.sh --test installs it)"
[ -f "$page" ] || fail "$page was not built"

warnings=$(groff -man -Tascii -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
# The text as a reader sees it, without overstriking.
text=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)

version=$("$tool" --version | sed -n 's/^dbprint \([^ ]*\).*/\1/p')
grep -q "dbprint $version" <<<"$text" || fail "the page does not name version $version"
options=$("$tool" --help | grep -oE -- '--[a-z][a-z-]*' || true)
for cmd in print delta export import find; do
  grep -q "dbprint $cmd" <<<"$text" || fail "the page does not show the command $cmd"
  options+=$'\n'$("$tool" "$cmd" --help | grep -oE -- '(^|[ ,])-(-[a-z][a-z-]*|[a-z])\b' | tr -d ' ,')
done
for o in $(sort -u <<<"$options"); do
  grep -qe "$o" <<<"$text" || fail "the page does not describe $o"
done
grep -q '@[A-Z_]*@' "$page" && fail "the page has a placeholder left: $(grep -o '@[A-Z_]*@' "$page" | head -n 1)"
# What a batch and the terminal make of the tool: the signal statuses, the
# list of a print batch, TERM=dumb.
for phrase in '129, 130, 131, 141, 143' 'Read the databases (print)' 'TERM' 'When dumb'; do
  grep -qF "$phrase" <<<"$text" || fail "the page does not say: $phrase"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
  grep -qx "$section" <<<"$text" || fail "the page has no section $section"
done
echo "manual_test: the page renders cleanly and covers $(sort -u <<<"$options" | wc -l) options"
