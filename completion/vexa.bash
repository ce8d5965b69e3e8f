# Bash completion for vexa: its options, a folder after -d, a file after
# -o, and DXF drawings (or, without a skip count, a batch file) for the
# names. Installed as share/bash-completion/completions/vexa.

_vexa() {
  local IFS=$'\n'
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--output=OUT" comes as three words: the option, "=" and the value.
  if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    cur=
  fi
  case $prev in
    -s | --skip)
      COMPREPLY=($(compgen -W $'0\n2\n4\n6\n8' -- "$cur"))
      return
      ;;
    -o | --output)
      compopt -o filenames 2> /dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -d | --output-dir)
      compopt -o filenames 2> /dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
  esac
  if [[ $cur == -?* ]]; then
    COMPREPLY=($(compgen -W $'--skip=\n--output=\n--output-dir=\n--quiet\n--entities\n--lf\n--host-names\n--help\n--version\n-s\n-o\n-d\n-q\n-e\n-l\n-n\n-h\n-V' -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2> /dev/null
    return
  fi
  # A skip count makes the names drawings; without one the name is a batch file.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --) break ;;
      -s* | --skip*)
        compopt -o filenames 2> /dev/null
        COMPREPLY=($(compgen -f -X '!*.[dD][xX][fF]' -- "$cur") $(compgen -d -- "$cur"))
        return
        ;;
    esac
  done
  compopt -o filenames 2> /dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _vexa vexa
