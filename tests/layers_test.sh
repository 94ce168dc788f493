#!/usr/bin/env bash
# The folders of the print library include one way only:
#   dbif <- core <- text <- items <- engine <- print
# A file may include headers of its own folder and of the folders below it
# (langstr is below text; the public header dbprint.h belongs to print).
# The database library cdbio includes only itself, dbif and its public
# header cdbio.h; its JSON form (a tool of the native build) also takes
# the character sets of langstr. Prints every include against the flow and
# fails on any.
#   layers_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
declare -A rank=([dbif]=0 [core]=1 [langstr]=2 [text]=2 [items]=3 [engine]=4 [print]=5)
bad=0
for folder in dbif core text items engine print cdbio/lib cdbio/sqlite cdbio/tools; do
  for f in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$f" ] || continue
    while IFS= read -r inc; do
      target=${inc%%/*}
      [ "$inc" = "dbprint.h" ] || [ "$inc" = "include/dbprint.h" ] && target=print
      [ "$target" = "$inc" ] && continue  # a header of the same folder, by name only
      if [[ $folder == cdbio/* ]]; then
        case $inc in cdbio/*|dbif/*|include/cdbio.h) continue ;; esac
        case $f in cdbio/tools/json_*) [[ $inc == langstr/* ]] && continue ;; esac
      elif [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -le "${rank[$folder]}" ]; then
        continue
      fi
      echo "layers_test: $f includes \"$inc\" against the flow" >&2
      bad=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
  done
done
[ $bad -eq 0 ] && echo "layers_test: every include follows the flow"
exit $bad
