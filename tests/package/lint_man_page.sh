#!/bin/sh
# Renders the man page with every groff warning on; any warning fails.
# Usage: lint_man_page.sh PAGE
set -eu
warnings=$(groff -man -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings" >&2
  exit 1
fi
# The text a reader gets has every section the page promises.
text=$(groff -man -Tascii -P-cbou "$1" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" SIGNALS ENVIRONMENT FILES \
  DIAGNOSTICS RECOVERY EXAMPLES "SEE ALSO"; do
  printf '%s\n' "$text" | grep -qx "$section" || { echo "no section $section" >&2; exit 1; }
done
