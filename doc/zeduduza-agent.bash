# Bash completion for zeduduza-agent: its families, their tasks, each task's options and the
# words those options take. Installed as share/bash-completion/completions/zeduduza-agent.
# The tables below follow the agent's --help; tests/doc/completion_test.sh compares them with it.
# Needs only bash itself: no helper of the bash-completion package is used.

# The families, and each family's tasks ("" for backup and restore: they take a directory;
# "" for serve: it takes only its options).
declare -gA _zdz_tasks=(
  [phonebook]="load write delete deleteall sync list import export"
  [messages]="load write send delete deleteall sync list import export"
  [organiser]="load write modify delete deleteall sync list import export"
  [backup]=""
  [restore]=""
  [serve]=""
)
# The options of each task ("FAMILY" alone: those given before a task word).
declare -gA _zdz_options=(
  [phonebook]="--index --all --only --skip-duplicates --as-new --full-scan"
  [phonebook load]="--mem --full-scan"
  [phonebook write]="--mem --only --skip-duplicates"
  [phonebook delete]="--mem --index --all"
  [phonebook deleteall]="--mem"
  [phonebook sync]="--mem --with --dry-run --prefer --take --new-to"
  [messages]="--index --all --only --to --text"
  [messages load]="--mem --box"
  [messages write]="--mem --only"
  [messages send]="--mem --to --text --index"
  [messages delete]="--mem --index --all --box"
  [messages deleteall]="--mem --box"
  [messages sync]="--mem --with"
  [organiser]="--index --all --only --kind --input --as-new"
  [organiser load]="--kind"
  [organiser write]="--only"
  [organiser modify]="--index --kind --input"
  [organiser delete]="--mem --index --all --kind"
  [organiser deleteall]="--kind"
  [organiser sync]="--kind --with --dry-run --prefer --take"
  [list]="--table --json --sort"
  [import]="--format"
  [phonebook import]="--format --as-new"
  [organiser import]="--format --as-new"
  [export]="--table --format"
  [serve]="--listen --open"
)
# The words an option takes, by "FAMILY TASK --option", "FAMILY --option" or "--option".
declare -gA _zdz_values=(
  [phonebook load --mem]="me sm all"
  [phonebook write --mem]="me sm"
  [phonebook delete --mem]="me sm pc"
  [phonebook deleteall --mem]="me sm"
  [phonebook sync --mem]="me sm"
  [phonebook sync --prefer]="handset pc"
  [phonebook sync --new-to]="me sm"
  [messages load --mem]="me sm all"
  [messages write --mem]="me"
  [messages send --mem]="me sm"
  [messages delete --mem]="me sm pc"
  [messages deleteall --mem]="me sm"
  [messages sync --mem]="me sm all"
  [organiser delete --mem]="me pc"
  [organiser sync --prefer]="handset pc"
  [messages load --box]="inbox drafts outbox"
  [messages --box]="drafts outbox"
  [--baud]="9600 19200 38400 57600 115200 230400 460800 921600"
  [--kind]="schedule countdown todo memo"
  [--table]="mirror mirror2 pc"
  [phonebook --sort]="name index"
  [--sort]="name index time"
  [phonebook --format]="jsonl vcf"
  [messages import --format]="jsonl"
  [messages export --format]="jsonl txt"
  [organiser --format]="jsonl ics"
)
# Options followed by a value, and how that value is completed when no word list names it.
declare -gA _zdz_takes=(
  [--port]=file [--data]=dir [--baud]=word [--timeout-ms]=none [--input]=file [--mem]=word [--box]=word [--kind]=word
  [--table]=word [--format]=word [--sort]=word [--index]=none [--to]=none [--text]=none
  [--prefer]=word [--take]=none [--new-to]=word [--with]=dir [--listen]=none
)

_zeduduza_agent() {
  local cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]} family="" task="" i word
  local -a words=("${COMP_WORDS[@]:0:COMP_CWORD}")
  # "--mem=s": split at "=" by bash (COMP_WORDBREAKS) into "--mem" "=" "s", or kept whole.
  local option="" prefix="" last=${words[cword - 1]} before=""
  ((cword > 1)) && before=${words[cword - 2]}
  if [[ $cur == "=" && $last == --* ]]; then
    option=$last cur=""
  elif [[ $last == "=" && $before == --* ]]; then
    option=$before
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} prefix="$option=" cur=${cur#*=}
  elif [[ $last == --* && -n ${_zdz_takes[$last]:-} ]]; then
    option=$last
  fi

  # The family and task given so far; an option's value is no word of the command.
  for ((i = 1; i < cword; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == --* ]]; then
      [[ -n ${_zdz_takes[$word]:-} && $word != *=* ]] && { [[ ${COMP_WORDS[i + 1]:-} == "=" ]] && ((i++)); ((i++)); }
    elif [[ $word == "=" ]]; then
      ((i++))
    elif [[ -z $family && -n $word && -n ${_zdz_tasks[$word]+set} ]]; then
      family=$word
    elif [[ -n $family && -z $task && " ${_zdz_tasks[$family]} " == *" $word "* ]]; then
      task=$word
    fi
  done

  local list="" kind=""
  if [[ -n $option ]]; then
    kind=${_zdz_takes[$option]:-none}
    local key
    for key in "$family $task $option" "$family $option" "$option"; do
      [[ -n ${_zdz_values[$key]+set} ]] && { list=${_zdz_values[$key]}; kind=word; break; }
    done
  elif [[ $cur == -* || ( -n $task && $task != import && $task != export && $task != modify ) ]]; then
    # A task that takes no file: its options, even before a "-" is typed.
    kind=word list="--port --data --baud --timeout-ms --help"
    if [[ -z $family ]]; then
      list+=" --version"
    elif [[ -n $task ]]; then
      local shared=$task
      [[ -n ${_zdz_options[$family $task]+set} ]] && shared="$family $task"
      list+=" ${_zdz_options[$shared]}"
    else
      list+=" ${_zdz_options[$family]:-}"
    fi
  elif [[ -z $family ]]; then
    kind=word list=${!_zdz_tasks[*]}
  elif [[ $family == backup || $family == restore ]]; then
    kind="dir"
  elif [[ -z $task ]]; then
    kind=word list=${_zdz_tasks[$family]}
  else
    kind="file"
  fi

  COMPREPLY=()
  case $kind in
    word) mapfile -t COMPREPLY < <(compgen -W "$list" -- "$cur") ;;
    file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
  esac
  [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
  return 0
}
complete -F _zeduduza_agent zeduduza-agent
