#!/usr/bin/env bash
# The bash completion of keystrike and keystrike-paper, loaded as bash-completion loads it:
# each line is split into words as bash splits it (":" and "=" are words of their own), the
# completion function runs, and what it offers (as bash would show it) is compared. The print
# service's queues come from an lpstat on PATH that lists two.
# usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$1
helpers=/usr/share/bash-completion/bash_completion
if [ ! -f "$helpers" ]; then
  [ -n "${CI:-}" ] && { echo "bash-completion is missing"; exit 1; }
  echo "bash-completion is missing (install it): skipped"; exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/here/forms"
printf '#!/bin/sh\n[ "$1" = -e ] && printf "office\\nlaser\\n"\n' >"$work/bin/lpstat"
chmod +x "$work/bin/lpstat"
touch "$work/here/letter.pdf" "$work/here/letter.prn" "$work/here/notes.txt" "$work/here/old.prn"

# shellcheck disable=SC1090
source "$helpers"
source "$completion"
PATH=$work/bin:$PATH
cd "$work/here" || exit 1

failures=0
# expect COMMAND-LINE WANTED: the line ends where the cursor is; WANTED is the offers, sorted,
# one blank between them.
expect() {
  local line=$1 wanted=$2 spaced
  spaced=$(sed 's/\([:=]\)/ \1 /g' <<<"$line")
  read -r -a COMP_WORDS <<<"$spaced"
  [[ $line == *[\ :=] && $line != *[:=] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\).*/\1/')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: '$line': offers [$got], wanted [$wanted]"
    failures=$((failures + 1))
  fi
}

expect 'keystrike --res' '--resubmit'
expect 'keystrike --paper-s' '--paper-size'
expect 'keystrike --paper-size l' 'legal letter'
expect 'keystrike --paper-profile ' 'diablo epson plain'
expect 'keystrike --lpt1 ' '/dev/ cups: file: none paper: tcp:'
expect 'keystrike --com3 n' 'none'
expect 'keystrike --lpt2=tc' 'tcp:'
# After "cups:" bash shows what follows the colon: the default destination ("") and the queues.
expect 'keystrike --lpt1 cups:' ' laser office'
expect 'keystrike --lpt1 cups:of' 'office'
expect 'keystrike --lpt1 paper:le' 'letter.pdf'
expect 'keystrike --lpt1 file:no' 'notes.txt'
expect 'keystrike --paper-form ' 'forms letter.pdf'
expect 'keystrike-paper --pro' '--profile'
expect 'keystrike-paper -p e' 'epson'
expect 'keystrike-paper --paper=le' 'legal letter'
expect 'keystrike-paper ' 'forms letter.prn old.prn'
expect 'keystrike-paper letter.prn -o ' 'forms letter.pdf notes.txt'

[ "$failures" = 0 ] || exit 1
echo "completion: ok"
