#!/bin/sh
# Lists the include edges between the top-level source folders and fails when
# one points up the stack. The table below is the stack as ARCHITECTURE.md
# draws it: each folder and the folders it may include. A folder that is not
# in the table, or an edge that the table does not allow, is an error, so a
# new folder has to be placed in the stack before it can be used.
#
# Usage: scripts/check-layers.sh [--quiet]   (from anywhere in the tree)
set -eu
cd "$(dirname "$0")/.."

quiet=no
[ "${1:-}" = "--quiet" ] && quiet=yes

# folder: the folders below it that it may include, or single headers of a
# folder when only that header may be seen
allowed='
shell: platform/key_code.h
engine:
platform:
resources: platform
toolkit: platform
editor: toolkit platform shell
effect: editor toolkit platform resources shell engine
host: shell
'

folders=$(printf '%s\n' "$allowed" | awk -F: 'NF > 1 { print $1 }')

# Every quoted include of a source under a listed folder, as
# "from to file header".
edges=$(
    for folder in $folders; do
        [ -d "$folder" ] || continue
        find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort |
            while read -r file; do
                sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
                    while read -r target; do
                        case "$target" in
                            */*) to=${target%%/*} ;;
                            *) continue ;;  # a file beside the includer
                        esac
                        [ "$to" = "$folder" ] || echo "$folder $to $file $target"
                    done
            done
    done
)

status=0
if [ "$quiet" = no ]; then
    echo "Include edges between folders (from -> to: number of includes):"
    printf '%s\n' "$edges" | awk 'NF { print "  " $1 " -> " $2 }' | sort | uniq -c |
        awk '{ print "  " $2 " " $3 " " $4 ": " $1 }'
fi
bad=$(
    printf '%s\n' "$edges" | while read -r from to file target; do
        [ -n "$from" ] || continue
        may=$(printf '%s\n' "$allowed" | awk -F: -v f="$from" '$1 == f { print $2 }')
        case " $may " in
            *" $to "* | *" $target "*) ;;
            *) echo "  $file includes $to/ (not below $from/)" ;;
        esac
    done
)
if [ -n "$bad" ]; then
    echo "Include edges that point up or across the stack:" >&2
    printf '%s\n' "$bad" >&2
    status=1
elif [ "$quiet" = no ]; then
    echo "No edge points up the stack."
fi
exit $status
