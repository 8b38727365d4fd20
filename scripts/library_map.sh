#!/usr/bin/env bash
# The map of links in docs/ARCHITECTURE.md, drawn from the links CMake holds. Configuring writes them
# to <build folder>/library_links.txt (kelbrook_write_link_map in cmake/kelbrook.cmake).
#   scripts/library_map.sh <build folder>           print the map
#   scripts/library_map.sh --write <build folder>   put it into docs/ARCHITECTURE.md
#   scripts/library_map.sh --check <build folder>   fail when the document's map differs, or when a
#                                                   library of the map is not named in the rest of it
set -euo pipefail
cd "$(dirname "$0")/.."

DOC=docs/ARCHITECTURE.md
BEGIN='<!-- library map: begin (scripts/library_map.sh --write <build folder>) -->'
END='<!-- library map: end -->'

usage() {
  echo "usage: scripts/library_map.sh [--write|--check] <build folder>" >&2
  exit 2
}

mode=print
case "${1:-}" in
  --write) mode=write; shift ;;
  --check) mode=check; shift ;;
esac
[ $# -eq 1 ] || usage
links=$1/library_links.txt
if [ ! -f "$links" ]; then
  echo "library_map: $links is missing; configure $1 first." >&2
  exit 2
fi

# The map: one entry per target in the order CMake lists them, "core/api" for kelbrook_core_api and
# "features/auth" for kelbrook_features_auth; under each its public and then its private links, the
# project's own first, each group in name order, wrapped at 100 columns.
draw() {
  awk '
    function short(name) {
      if (name ~ /^kelbrook_(core|features)_/) {
        sub(/^kelbrook_/, "", name)
        sub(/_/, "/", name)
      } else if (name == "kelbrook_root") {
        name = "root"
      }
      return name
    }
    function own(name) { return name ~ /^(core|features)\// || name == "root" || name ~ /^kelbrook_|^app$/ }
    function sorted(list,    n, i, j, items, t, out) {
      n = split(list, items, " ")
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && (own(items[j]) > own(items[j - 1]) ||
                              (own(items[j]) == own(items[j - 1]) && items[j] < items[j - 1])); j--) {
          t = items[j]; items[j] = items[j - 1]; items[j - 1] = t
        }
      out = ""
      for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") items[i]
      return out
    }
    function row(name, kind, list,    n, i, items, line, lead) {
      n = split(sorted(list), items, " ")
      lead = sprintf("%-24s%-9s", name, kind)
      line = lead
      for (i = 1; i <= n; i++) {
        if (line != lead && length(line) + 1 + length(items[i]) > 100) {
          print line
          line = sprintf("%33s", "")
          lead = line
        }
        line = line (line == lead ? "" : " ") items[i]
      }
      print line
    }
    {
      name = short($1)
      if (!(name in seen)) { seen[name] = 1; order[++count] = name }
      if (NF == 3) {
        if ($2 == "PUBLIC") pub[name] = pub[name] " " short($3)
        else priv[name] = priv[name] " " short($3)
      }
    }
    END {
      for (k = 1; k <= count; k++) {
        name = order[k]
        if (pub[name] == "" && priv[name] == "") { printf "%-24s%s\n", name, "(links nothing)"; continue }
        if (pub[name] != "") row(name, "public", pub[name])
        if (priv[name] != "") row(pub[name] == "" ? name : "", "private", priv[name])
      }
    }' "$links"
}

# The fenced block between the markers of the document, as it stands.
committed() {
  awk -v begin="$BEGIN" -v end="$END" '
    $0 == end { inside = 0 }
    inside && !/^```/ { print }
    $0 == begin { inside = 1 }' "$DOC"
}

# The document without the block.
rest() {
  awk -v begin="$BEGIN" -v end="$END" '
    $0 == begin { inside = 1 }
    !inside { print }
    $0 == end { inside = 0 }' "$DOC"
}

require_markers() {
  grep -qxF "$BEGIN" "$DOC" && grep -qxF "$END" "$DOC" && return 0
  echo "library_map: $DOC lacks the lines that enclose the map:" >&2
  printf '  %s\n' "$BEGIN" "$END" >&2
  exit 1
}

case $mode in
  print)
    draw
    ;;
  write)
    require_markers
    map=$(mktemp)
    trap 'rm -f "$map"' EXIT
    { echo '```text'; draw; echo '```'; } >"$map"
    awk -v begin="$BEGIN" -v end="$END" -v map="$map" '
      $0 == end { inside = 0 }
      !inside { print }
      $0 == begin { inside = 1; while ((getline line < map) > 0) print line }' "$DOC" >"$DOC.new"
    mv "$DOC.new" "$DOC"
    echo "library_map: wrote the map into $DOC"
    ;;
  check)
    require_markers
    failed=0
    if ! difference=$(diff -u --label "$DOC (committed)" --label "CMake's links" <(committed) <(draw)); then
      echo "library_map: the map in $DOC differs from CMake's links" \
        "(scripts/library_map.sh --write <build folder> redraws it):"
      echo "$difference"
      failed=1
    fi
    text=$(rest)
    for target in $(awk '{ print $1 }' "$links" | sort -u); do
      if ! grep -qw -- "$target" <<<"$text"; then
        echo "library_map: $DOC does not name $target outside the map."
        failed=1
      fi
    done
    exit $failed
    ;;
esac
