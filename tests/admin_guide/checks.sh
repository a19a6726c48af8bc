# What must hold after each marked block of the administrator's guide
# (sourced by run_guide.sh into the session that runs the blocks; `set -e`
# is on there, so a failing check ends the session).

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs SQL in the database fpi as the server's superuser; prints the rows.
server_sql() { (cd / && runuser -u postgres -- psql -d fpi -At -v ON_ERROR_STOP=1 -c "$1"); }

owned_private() {   # owned_private PATH USER MODE
    [ "$(stat -c '%U %a' "$1")" = "$2 $3" ] || fail "$1 is $(stat -c '%U %a' "$1"), not $2 $3"
}

check() {
    case "$1" in
    установка)
        dpkg -s fpi | grep -q '^Status: install ok installed$' || fail "fpi is not installed"
        [ -x /usr/bin/fpi ] && [ -x /usr/bin/fpi-data ] || fail "no /usr/bin/fpi or /usr/bin/fpi-data"
        [ -f /usr/share/fpi/Data/FpiBd.db ] || fail "no template /usr/share/fpi/Data"
        ;;
    где)
        [ "$(runuser -u ivanova -- fpi-data where)" = /home/ivanova/.local/share/fpi/Data ] ||
            fail "fpi-data where names another directory"
        ;;
    перенос)
        owned_private /home/ivanova/.local/share/fpi/Data ivanova 700
        owned_private /home/ivanova/.local/share/fpi/Data/Result.db ivanova 600
        runuser -u ivanova -- fpi-data export /home/ivanova/.local/share/fpi/Data | grep -q 'Прежнева' ||
            fail "the earlier result did not move"
        ;;
    вопросы)
        owned_private /home/petrov/.local/share/fpi/Data petrov 700
        [ "$(runuser -u petrov -- sqlite3 /home/petrov/.local/share/fpi/Data/FpiBd.db \
            "SELECT Vopros FROM FpiBd WHERE NumVopros = 114")" = "Лицензионный вопрос номер 114" ] ||
            fail "the licensed items were not loaded"
        ;;
    восстановление)
        runuser -u ivanova -- fpi-data export /home/ivanova/.local/share/fpi/Data | grep -q 'Прежнева' ||
            fail "the restored tables lack the result"
        ;;
    настройка)
        pg_lsclusters -h 15 main | grep -q online || fail "the cluster did not start"
        ;;
    таблицы)
        [ "$(server_sql 'SELECT count(*) FROM "FpiBd"')" = 0 ] || fail "the server's item table is not empty"
        ;;
    перенос-на-сервер)
        [ "$(server_sql 'SELECT count(*) FROM "FpiBd"')" = 114 ] || fail "the items did not reach the server"
        [ "$(server_sql "SELECT \"NN\" FROM \"Result\" WHERE \"F\" = 'Прежнева'")" = 1 ] ||
            fail "the result did not reach the server as NN 1"
        ;;
    сотрудники)
        for u in ivanova petrov; do
            owned_private /home/$u/.local/share/fpi/Data $u 700
            owned_private /home/$u/.local/share/fpi/Data/pg_service.conf $u 600
            owned_private /home/$u/.pgpass $u 600
            [ "$(stat -c %U /home/$u/.local/share/fpi)" = $u ] || fail "$u's data folder is not $u's own"
        done
        ;;
    проверка)
        # Both workstations see the one journal, over TLS with the certificate checked.
        for u in ivanova petrov; do
            runuser -u $u -- fpi-data export /home/$u/.local/share/fpi/Data | grep -q 'Прежнева' ||
                fail "$u does not see the server's journal"
        done
        # A name the certificate was not made out to is refused: verify-full is in force.
        mkdir -p -m 700 /root/fpi-чужое-имя
        sed 's/^host=.*/host=localhost/' /etc/fpi/pg_service.conf >/root/fpi-чужое-имя/pg_service.conf
        refused=$(fpi-data export /root/fpi-чужое-имя 2>&1 >/dev/null || true)
        rm -rf /root/fpi-чужое-имя
        case "$refused" in
        *"не удалось установить защищённое соединение (TLS)"*) ;;
        *) fail "a server name outside the certificate was not refused for it: $refused" ;;
        esac
        ;;
    удаление)
        ! dpkg -s fpi >/dev/null 2>&1 || fail "fpi is still known to dpkg after apt remove"
        [ ! -e /usr/bin/fpi ] || fail "/usr/bin/fpi is left"
        for u in ivanova petrov; do
            [ -f /home/$u/.local/share/fpi/Data/pg_service.conf ] || fail "apt remove took $u's data"
        done
        [ -f /home/ivanova/.local/share/fpi/Data.до-сервера/Result.db ] || fail "apt remove took table files"
        apt purge fpi 2>&1 | grep -q 'Unable to locate package fpi' ||
            fail "apt purge after apt remove does not say what the guide says"
        ;;
    esac
}
