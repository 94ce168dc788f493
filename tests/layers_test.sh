#!/usr/bin/env bash
# The folders of the print library include one way only:
#   dbif <- core <- text <- items <- engine <- print
# A file may include headers of its own folder and of the folders below it
# (langstr is below text; the public header dbprint.h belongs to print).
# The database library cdbio has three rooms, included one way only:
#   cdbio/sqlite <- cdbio/lib <- cdbio/tools
# The SQLite file decoder (cdbio/sqlite) includes only itself and dbif; the
# shipped library (cdbio/lib) adds the decoder and its public header
# cdbio.h; the tools' room (cdbio/tools: the builder, the JSON form) adds
# the library and the character sets of langstr. Nothing of the shipped
# library includes the tools' room. Prints every include against the flow
# and fails on any.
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
        case $folder:$inc in
          cdbio/sqlite:cdbio/sqlite/* | cdbio/sqlite:dbif/*) continue ;;
          cdbio/lib:cdbio/lib/* | cdbio/lib:cdbio/sqlite/* | cdbio/lib:dbif/* | cdbio/lib:include/cdbio.h) continue ;;
          cdbio/tools:cdbio/* | cdbio/tools:dbif/* | cdbio/tools:include/cdbio.h | cdbio/tools:langstr/*) continue ;;
        esac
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
