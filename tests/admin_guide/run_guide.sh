#!/bin/sh
# Follows docs/руководство-администратора.md on this machine: runs every shell
# block of the guide marked «<!-- проверяется: ИМЯ -->», in the guide's order,
# each as root in a shell of its own started in the repository's root (as the
# guide says), and after each block the checks of tests/admin_guide/checks.sh
# for its name. The guide's example addresses become 127.0.0.1; nothing else
# is changed, so a command edited in the guide is the command tested.
#
# It installs the package, configures the system's PostgreSQL 15 cluster
# `main` with TLS and adds the users ivanova and petrov, so it runs only as
# root on a machine where none of that is in use (skipped otherwise, status
# 77), and puts everything back afterwards.
# Usage: run_guide.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$(cd "$1" && pwd -P)
build_dir=$(cd "$2" && pwd -P)
guide="$source_dir/docs/руководство-администратора.md"
here="$source_dir/tests/admin_guide"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the guide's commands are run as root"
command -v pg_ctlcluster >/dev/null || skip "no PostgreSQL server (scripts/setup --tests installs it)"
# Installing the server makes the cluster the guide sets up; without it the guide is wrong here.
[ -d /etc/postgresql/15/main ] || { echo "FAIL: no PostgreSQL 15 cluster main after installing the server"; exit 1; }
for taken in /etc/fpi /root/fpi-ca /root/fpi-сервер /root/вопросы-FPI.txt /srv/fpi /usr/local/share/fpi \
    /etc/postgresql/15/main/conf.d/fpi.conf; do
    [ -e "$taken" ] && skip "$taken exists: this machine is already set up"
done
for u in ivanova petrov; do
    id "$u" >/dev/null 2>&1 && skip "the user $u exists"
done
dpkg -s fpi >/dev/null 2>&1 && skip "the package fpi is installed"
# The guide builds the package in build/ of the repository.
[ "$build_dir" = "$source_dir/build" ] || skip "the guide's build directory is build/ in the repository"

work=$(mktemp -d)
cluster_was_up=false
pg_lsclusters -h 15 main | grep -q online && cluster_was_up=true
cp -p /etc/postgresql/15/main/pg_hba.conf "$work/pg_hba.conf.saved"
[ -e /root/.pgpass ] && cp -p /root/.pgpass "$work/pgpass.saved"

cleanup() {
    dpkg --purge fpi >/dev/null 2>&1
    if pg_lsclusters -h 15 main | grep -q online; then
        (cd / && runuser -u postgres -- dropdb --if-exists fpi &&
            runuser -u postgres -- psql -q -c "DROP ROLE IF EXISTS fpi" -c "DROP ROLE IF EXISTS fpi_admin")
    fi
    rm -f /etc/postgresql/15/main/conf.d/fpi.conf /etc/postgresql/15/main/fpi-server.crt \
        /etc/postgresql/15/main/fpi-server.key
    cp -p "$work/pg_hba.conf.saved" /etc/postgresql/15/main/pg_hba.conf
    if $cluster_was_up; then
        pg_ctlcluster 15 main restart
    else
        pg_ctlcluster 15 main stop 2>/dev/null
    fi
    for u in ivanova petrov; do
        id "$u" >/dev/null 2>&1 && userdel -r "$u" 2>/dev/null
    done
    rm -rf /etc/fpi /root/fpi-ca /root/fpi-сервер /srv/fpi /usr/local/share/fpi
    rm -f /root/.pgpass /root/вопросы-FPI.txt "$build_dir/fpi_1.1.2_amd64.deb"
    [ -e "$work/pgpass.saved" ] && cp -p "$work/pgpass.saved" /root/.pgpass
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- what the clinic has before the guide starts ------------------------------
# Two users, the licensed item file in the administrator's home, and an
# earlier portable copy of the program's tables with one result.
fpi_data="$build_dir/bin/fpi-data"
for u in ivanova petrov; do useradd -m -s /bin/sh "$u" || exit 1; done
i=1
while [ $i -le 114 ]; do
    printf '%d\tЛицензионный вопрос номер %d\n' $i $i
    i=$((i + 1))
done >/root/вопросы-FPI.txt
mkdir -p /srv/fpi && "$fpi_data" create /srv/fpi/Data >/dev/null &&
    "$fpi_data" import-items /srv/fpi/Data /root/вопросы-FPI.txt >/dev/null &&
    sqlite3 /srv/fpi/Data/Result.db "INSERT INTO Result (F, I, O, Dat, Tip1, Tip2, Tip3, Tip4, Tip5, Tip6,
        Tip7, Tip8, Tip9, Tip10, Tip11, Tip12) VALUES ('Прежнева', 'Анна', 'Павловна', '2024-03-05',
        1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3)" || { echo "FAIL: the earlier tables were not made"; exit 1; }

# --- the guide's blocks, one shell each ---------------------------------------------
blocks="$work/blocks"
mkdir "$blocks"
awk -v dir="$blocks" '
    /^<!-- проверяется: [^ ]+ -->$/ { name = $3; marked = NR; next }
    /^```sh$/ {
        if (marked != NR - 1) { print "unmarked shell block at line " NR; bad = 1 }
        count++
        file = sprintf("%s/%02d %s", dir, count, name)
        inside = 1
        next
    }
    /^```$/ && inside { inside = 0; close(file); next }
    inside { print > file }
    END { if (bad || count == 0) exit 1 }
' "$guide" || { echo "FAIL: every shell block of the guide must be marked"; exit 1; }
sed -i -e 's#192\.168\.1\.0/24#127.0.0.1/32#g' -e 's#192\.168\.1\.10#127.0.0.1#g' "$blocks"/*
grep -q '192\.168\.' "$blocks"/* && { echo "FAIL: an address of the example is left unreplaced"; exit 1; }

for block in "$blocks"/*; do
    name=${block##* }
    echo "=== $name"
    # apt asks before it removes; the administrator answers yes (in the
    # language of the C locale, which also fixes the messages the checks read).
    { echo "set -eu"; cat "$block"; echo ". '$here/checks.sh'"; echo "check $name"; } >"$work/block.sh"
    (cd "$source_dir" && yes | LC_ALL=C.UTF-8 LANGUAGE= sh -x "$work/block.sh" 2>&1)
    status=$?
    [ $status -eq 0 ] || { echo "FAIL: the guide's block «$name» failed (status $status)"; exit 1; }
done
echo "the guide was followed to its end"
