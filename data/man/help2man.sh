#!/bin/sh
# Turns the output of "velunda-cli --help" into the manual page velunda-cli(1), so that the page
# and --help never differ. Usage: help2man.sh PROGRAM VERSION OUTPUT
set -eu
program="$1"
version="$2"
out="$3"

"$program" --help | LC_ALL=C awk -v version="$version" '
function esc(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    gsub(/"/, "\\(dq", s)
    if (s ~ /^[.\047]/)
        s = "\\&" s
    return s
}
BEGIN {
    print ".TH VELUNDA\\-CLI 1 \"\" \"Velunda " version "\" \"Velunda Reisekosten\""
    print ".ad l"
    print ".nh"
    section = ""
}
NR == 1 {
    sub(/^Aufruf: velunda-cli */, "")
    synopsis = $0
    next
}
/^[^ ].*:$/ {
    # A heading of the help text ("Optionen:", "Befehle:") starts a section.
    name = substr($0, 1, length($0) - 1)
    section = name
    blank = 0
    print ".SH " toupper(name)
    next
}
/^$/ { blank = 1; next }
section != "" && blank && !/^  / {
    # Paragraphs after the last list are notes.
    if (section != "notes") {
        section = "notes"
        print ".SH HINWEISE"
    } else {
        print ".PP"
    }
    blank = 0
}
section == "" && !named {
    # The first paragraph names the program.
    print ".SH NAME"
    line = $0
    sub(/^Kommandozeile von /, "", line)
    sub(/:.*/, "", line)
    print "velunda\\-cli \\- Kommandozeile von " esc(line)
    print ".SH \"\\(:UBERSICHT\""
    print ".B velunda\\-cli"
    print esc(synopsis)
    print ".SH BESCHREIBUNG"
    print esc($0)
    named = 1
    next
}
section == "" { print esc($0); next }
/^  / {
    line = $0
    sub(/^  +/, "", line)
    if (match(line, /   */)) {
        # "--option ARG   explanation"
        print ".TP"
        print ".B " esc(substr(line, 1, RSTART - 1))
        rest = substr(line, RSTART + RLENGTH)
        print esc(rest)
    } else {
        # "command usage"
        split(line, w, " ")
        print ".TP"
        print ".B " esc(w[1])
        rest = substr(line, length(w[1]) + 2)
        print (rest == "" ? "\\&" : esc(rest))
    }
    next
}
{ print esc($0) }
' > "$out.tmp"
mv "$out.tmp" "$out"
