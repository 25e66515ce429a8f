#!/bin/sh
# A trip over two centuries (01.01.1900 to 31.12.2099, one station) recalculated after "Ja" to
# the long-trip question: the day loop walks 73,000 days. Prints the wall time of the run.
#
#   bench/bench_long_trip.sh BUILD_DIR [VELUNDA_CLI]
set -e
build=$1
cli=${2:-$build/velunda-cli}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/prog/ini"
cp "$build/ini/spesen.db" "$dir/prog/ini/"
export VELUNDA_NOW="02.03.2026 10:00"
run() { "$cli" --db "$dir/db3" --program-dir "$dir/prog" "$@"; }
run init >/dev/null
run user-set Vorname=A Name=B PKW=X PKW_KZ=Y >/dev/null
run --yes trip-add Datum_von=01.01.1900 Zeit_von=08:00 Datum_bis=31.12.2099 Zeit_bis=18:00 \
    >/dev/null 2>&1 || true
run --yes station-add 1 Land=D Kunde=K Reiseziel=Z Reiseanlass=A Datum_von=01.01.1900 \
    Datum_bis=31.12.2099 >/dev/null 2>&1 || true
start=$(date +%s.%N)
run --yes recalc --trip 1 >/dev/null 2>&1 || true
end=$(date +%s.%N)
echo "recalc of a trip over 73,049 days: $(echo "$end - $start" | bc) s"
