#!/bin/sh
# Renders the man page with every groff warning on; any warning fails. The
# text a reader gets has every section the page promises, in this order (the
# conventional sections in man(7)'s).
# Usage: lint_man_page.sh PAGE
set -eu
warnings=$(groff -t -man -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings" >&2
  exit 1
fi
expected="NAME
SYNOPSIS
DESCRIPTION
KEYS
OPTIONS
EXIT STATUS
SIGNALS
ENVIRONMENT
FILES
DIAGNOSTICS
RECOVERY
NOTES
EXAMPLES
SEE ALSO"
sections=$(groff -t -man -Tascii -P-cbou "$1" 2>/dev/null | grep -E '^[A-Z][A-Z ]+$')
if [ "$sections" != "$expected" ]; then
  printf 'sections:\n%s\nexpected:\n%s\n' "$sections" "$expected" >&2
  exit 1
fi
