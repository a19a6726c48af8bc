#!/bin/sh
# Writes the seeds of the table_file fuzz target into corpus/table_file: small
# table files as the program keeps them (one table named after the file, the
# write-ahead journal), in small pages so that each stays a few kilobytes, and
# one cut short, and the damaged and hostile files met before. Needs the
# sqlite3 shell and python3.
set -eu
out="$(cd "$(dirname "$0")" && pwd)/corpus/table_file"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tips=""
for k in 1 2 3 4 5 6 7 8 9 10 11 12; do tips="$tips, \"Tip$k\" SMALLINT"; done

sqlite3 "$tmp/questionnaire.db" >/dev/null <<SQL
PRAGMA page_size=512;
PRAGMA journal_mode=WAL;
CREATE TABLE "FpiBd" ("NumVopros", "Vopros" TEXT);
INSERT INTO "FpiBd" VALUES (1, 'Вопрос первый'), (2, 'Вопрос второй'), (3, NULL), ('4', 'Вопрос с числом текстом');
SQL

sqlite3 "$tmp/results.db" >/dev/null <<SQL
PRAGMA page_size=512;
PRAGMA journal_mode=WAL;
CREATE TABLE "Result" ("NN" INTEGER PRIMARY KEY AUTOINCREMENT, "F" VARCHAR(15), "I" VARCHAR(15), "O" VARCHAR(15), "Dat" DATE$tips);
INSERT INTO "Result" VALUES (1, 'Иванов', 'Иван', 'Иванович', '2024-03-15', 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3);
INSERT INTO "Result" VALUES (2, 'Петрова', 'Анна', NULL, '2024-02-30', 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 40000);
INSERT INTO "Result" VALUES (7, 'Сидоров', '', 'Петрович', NULL, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
SQL

# Rows deleted and a journal kept the old way: free pages and another header.
sqlite3 "$tmp/results-deleted.db" <<SQL
PRAGMA page_size=512;
CREATE TABLE "Result" ("NN" INTEGER PRIMARY KEY AUTOINCREMENT, "F" VARCHAR(15), "I" VARCHAR(15), "O" VARCHAR(15), "Dat" DATE$tips);
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 40)
INSERT INTO "Result" ("F", "I", "O", "Dat", "Tip1") SELECT 'Фамилия ' || k, 'Имя', 'Отчество', '2023-01-01', k % 9 + 1 FROM n;
DELETE FROM "Result" WHERE "NN" % 3 <> 0;
SQL

# A value longer than a page (overflow pages) and an index on the table.
sqlite3 "$tmp/questionnaire-long.db" <<SQL
PRAGMA page_size=512;
CREATE TABLE "FpiBd" ("NumVopros", "Vopros" TEXT);
CREATE INDEX "ByNumber" ON "FpiBd" ("NumVopros");
INSERT INTO "FpiBd" VALUES (1, 'Вопрос'), (2, printf('%.1500c', 'ж')), (3, x'00ff41'), (4.5, 'Дробный номер');
SQL

# Faults once met, kept as regressions: a trigger that empties the table after
# every insert; a results table whose row numbers are used up.
sqlite3 "$tmp/results-trigger.db" <<SQL
PRAGMA page_size=512;
CREATE TABLE "Result" ("NN" INTEGER PRIMARY KEY AUTOINCREMENT, "F" VARCHAR(15), "I" VARCHAR(15), "O" VARCHAR(15), "Dat" DATE$tips);
CREATE TRIGGER wipe AFTER INSERT ON "Result" BEGIN DELETE FROM "Result"; END;
SQL
sqlite3 "$tmp/results-numbers-used-up.db" <<SQL
PRAGMA page_size=512;
CREATE TABLE "Result" ("NN" INTEGER PRIMARY KEY AUTOINCREMENT, "F" VARCHAR(15), "I" VARCHAR(15), "O" VARCHAR(15), "Dat" DATE$tips);
INSERT INTO "Result" ("NN", "F") VALUES (9223372036854775807, 'Последний');
SQL

# A b-tree that repeats a row number: the one-byte row number of the second
# row of the questionnaire's only page made that of the first.
sqlite3 "$tmp/questionnaire-repeated-row.db" <<SQL
PRAGMA page_size=512;
CREATE TABLE "FpiBd" ("NumVopros" INTEGER, "Vopros" TEXT);
INSERT INTO "FpiBd" VALUES (1, 'Первый'), (2, 'Второй'), (3, 'Третий');
SQL
python3 - "$tmp/questionnaire-repeated-row.db" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
page = 512   # the table's root page, page 2
cells = [int.from_bytes(data[page + 8 + 2 * i:page + 10 + 2 * i], 'big') for i in range(2)]
# A cell: payload length, then the row number, each one byte here.
data[page + cells[1] + 1] = data[page + cells[0] + 1]
open(path, 'wb').write(bytes(data))
PY

head -c 1024 "$tmp/results.db" > "$tmp/results-cut.db"
cp "$tmp"/*.db "$out/"
