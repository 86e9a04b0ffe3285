# bash completion for keystrike and keystrike-paper (loaded by bash-completion, whose helpers
# it uses): options, printer profiles, paper sizes, port targets by their prefixes (file:,
# tcp:, paper:, cups: with the print service's queues, devices, none).

_keystrike_profiles="plain epson diablo"
_keystrike_sizes="a4 letter legal"

# The queues of the CUPS print service, when lpstat is there and the service answers.
_keystrike_queues() {
    command -v lpstat >/dev/null 2>&1 || return 0
    lpstat -e 2>/dev/null
}

# Completes a port target in $cur; $1 is lpt or com (the devices that suit the port first).
_keystrike_target() {
    local port=$1 prefix devices
    case $cur in
        file:* | paper:*)
            prefix=${cur%%:*}:
            local IFS=$'\n' files
            if [[ $prefix == paper: ]]; then
                files=($(compgen -f -X '!*.@(pdf|png|txt)' -- "${cur#"$prefix"}") $(compgen -d -- "${cur#"$prefix"}"))
            else
                files=($(compgen -f -- "${cur#"$prefix"}"))
            fi
            COMPREPLY=("${files[@]/#/$prefix}")
            compopt -o nospace 2>/dev/null
            ;;
        cups:*)
            local queue
            COMPREPLY=()
            for queue in "" $(_keystrike_queues); do
                [[ cups:$queue == "$cur"* ]] && COMPREPLY+=("cups:$queue")
            done
            ;;
        tcp:*)
            COMPREPLY=($(compgen -P tcp: -A hostname -- "${cur#tcp:}"))
            compopt -o nospace 2>/dev/null
            ;;
        /*)
            if [[ $port == lpt ]]; then
                devices=$(compgen -G '/dev/usb/lp*'; compgen -G '/dev/lp[0-9]*')
            else
                devices=$(compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'; compgen -G '/dev/ttyS*')
            fi
            COMPREPLY=($(compgen -W "$devices" -- "$cur"))
            [[ ${#COMPREPLY[@]} -gt 0 ]] || _filedir
            ;;
        *)
            COMPREPLY=($(compgen -W "file: tcp: paper: cups: none /dev/" -- "$cur"))
            [[ ${COMPREPLY[*]} == none ]] || compopt -o nospace 2>/dev/null
            ;;
    esac
}

_keystrike() {
    local cur prev words cword split
    _init_completion -s -n : || return

    case $prev in
        --lpt[1-4]) _keystrike_target lpt; __ltrim_colon_completions "$cur"; return ;;
        --com[1-4]) _keystrike_target com; __ltrim_colon_completions "$cur"; return ;;
        --paper-profile) COMPREPLY=($(compgen -W "$_keystrike_profiles" -- "$cur")); return ;;
        --paper-size) COMPREPLY=($(compgen -W "$_keystrike_sizes" -- "$cur")); return ;;
        --paper-form) _filedir pdf; return ;;
        --paper-origin) return ;;
    esac
    $split && return

    local options="--lpt1 --lpt2 --lpt3 --lpt4 --com1 --com2 --com3 --com4 --paper-profile
        --paper-size --paper-form --paper-origin --list-printers --resubmit --help --version"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
}
complete -F _keystrike keystrike

_keystrike_paper() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -p | --profile) COMPREPLY=($(compgen -W "$_keystrike_profiles" -- "$cur")); return ;;
        -s | --paper) COMPREPLY=($(compgen -W "$_keystrike_sizes" -- "$cur")); return ;;
        -f | --form) _filedir pdf; return ;;
        -o | --output) _filedir '@(pdf|png|txt)'; return ;;
        -g | --origin | -r | --dpi) return ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--profile --paper --form --origin --dpi --output --watch --help --version" -- "$cur"))
        return
    fi
    _filedir prn
}
complete -F _keystrike_paper keystrike-paper
