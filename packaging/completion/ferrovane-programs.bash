# SPDX-License-Identifier: GPL-2.0-or-later
# bash completion for Quarlen, Ferrovane, ferrovane-checkfiles, ferrovane-linkcheck and
# ferrovane-receiver-sim.
# The options are those the program's own --help names, so an option it gains completes with no
# change here; the word after an option is completed by the name --help gives that option's
# value: PATH and FILE complete file names, RATE a line rate, anything else nothing.

_ferrovane_programs()
{
    local cur prev words cword
    _init_completion || return

    local help
    help=$(LC_ALL=C "$1" --help 2>/dev/null) || return

    if [[ $prev == --[a-z]* && $prev != *[!a-z-]* ]]; then
        local value
        value=$(sed -n "s/^ *$prev \\([A-Z][A-Z]*\\)\\( .*\\)\\{0,1\\}\$/\\1/p" <<<"$help")
        case ${value%%$'\n'*} in
        PATH | FILE)
            _filedir
            return
            ;;
        RATE)
            mapfile -t COMPREPLY < <(compgen -W '4800 9600 19200 38400 57600 115200' -- "$cur")
            return
            ;;
        ?*)
            return
            ;;
        esac
    fi

    if [[ $cur == -* || -z $cur ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)" -- "$cur")
    fi
} &&
    complete -F _ferrovane_programs Quarlen Ferrovane ferrovane-checkfiles ferrovane-linkcheck ferrovane-receiver-sim

# ex: filetype=sh
