#!/usr/bin/env bash
# The bash completion of tavimoro-cli, as bash-completion runs it: options, documents, papers,
# languages and the --make list complete from what the program itself offers.
# Usage: bash_completion.sh PATH_OF_TAVIMORO_CLI COMPLETION_FILE    (77 = skipped)
set -uo pipefail
cli=$1
completion=$2
framework=/usr/share/bash-completion/bash_completion
[[ -f $framework ]] || { echo "skipped: bash-completion is not installed (./dev.sh test installs it)"; exit 77; }
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$(realpath "$cli")" "$bin/tavimoro-cli"
export PATH=$bin:$PATH
source "$framework"
source "$completion"
failed=0
# complete WORDS... : the candidates for the last word, sorted, one line
complete_words() {
  COMP_WORDS=(tavimoro-cli "$@")
  COMP_CWORD=$#
  COMP_LINE="tavimoro-cli $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tavimoro_cli tavimoro-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {  # WANTED WORDS...
  local wanted=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$wanted" ]]; then
    echo "FAIL: tavimoro-cli $* <TAB> gave '$got', not '$wanted'"
    failed=1
  fi
}
expect "--spec" --sp
expect "--make --max-memory" --ma
expect "uk-passport" --spec uk
expect "id-2x2 id-35x45" --spec id
expect "a4" --paper a
expect "10x15cm 4x6in 5x7in a4 letter" --paper ""
expect "de en es fr pt" --lang ""
expect "online,pdf" --out-dir o --make online,p
expect "box refined" --handles ""
((failed == 0)) && echo "completion works"
exit $failed
