#!/bin/sh
# Renders the built manual pages with man -l under C.UTF-8 and ru_RU.UTF-8:
# no warning from the formatter, and each says, in Russian, what the program
# reads and where the data lives.
# Usage: check_manual_pages.sh MAN_DIR CONTACT_EMAIL
set -u
dir=$1
email=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v man >/dev/null || { echo "SKIP: man is not installed"; exit 77; }
locales="C.UTF-8"
if locale -a | grep -qx ru_RU.utf8; then
    locales="$locales ru_RU.UTF-8"
else
    fail "no ru_RU.UTF-8 locale (scripts/setup --tests makes it)"
fi

# expect PAGE LOCALE TEXT...: each TEXT stands in the rendered page, wherever
# its lines were broken.
expect() {
    page=$1 loc=$2
    shift 2
    flat=$(tr '\n' ' ' <"$rendered" | tr -s ' ')
    for text in "$@"; do
        case "$flat" in
        *"$text"*) ;;
        *) fail "$page under $loc lacks «$text»" ;;
        esac
    done
}

rendered=$(mktemp)
trap 'rm -f "$rendered" "$rendered.err"' EXIT
for loc in $locales; do
    for page in fpi fpi-data; do
        file="$dir/$page.1.gz"
        [ -f "$file" ] || { fail "no $file"; continue; }
        LC_ALL=$loc MANWIDTH=80 man --warnings -l "$file" >"$rendered" 2>"$rendered.err" ||
            fail "man -l $page under $loc exits $?"
        [ -s "$rendered.err" ] && fail "$page under $loc: $(cat "$rendered.err")"
        expect "$page" "$loc" "ОПИСАНИЕ" "~/.local/share/fpi/Data" "pg_service.conf" "Outbox.db" "fpi.log" \
            "~/.pgpass" "не трогает каталоги данных пользователей"
    done
    LC_ALL=$loc MANWIDTH=80 man -l "$dir/fpi.1.gz" >"$rendered" 2>/dev/null
    expect fpi "$loc" "ИМЯ" "ФАЙЛЫ" "Параметров командной строки программа не принимает" \
        "/usr/share/fpi/Data" "fpi-data where" "$email"
    LC_ALL=$loc MANWIDTH=80 man -l "$dir/fpi-data.1.gz" >"$rendered" 2>/dev/null
    expect fpi-data "$loc" "сопровождающая команда опросника FPI" "import-items КАТАЛОГ ФАЙЛ" "server-init" \
        "XDG_DATA_HOME"
done

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "manual pages checked"
