#!/usr/bin/env bash
# One range of trails_whole_run in two builds: each must find its fast and extended paths
# identical, and both must end with the same digest of brush positions and pictures.
# usage: whole_run_against.sh TESTED_RUN REFERENCE_RUN SEED FIRST COUNT
set -euo pipefail
tested=$1 reference=$2
shift 2
# A reference that needs an emulator is given as one word with commas: qemu-aarch64,-L,/usr/...
IFS=, read -r -a tested_command <<< "$tested"
IFS=, read -r -a reference_command <<< "$reference"
ours=$("${tested_command[@]}" "$@")
theirs=$("${reference_command[@]}" "$@")
echo "tested:    $ours"
echo "reference: $theirs"
[ "${ours##*digest }" = "${theirs##*digest }" ] || { echo "the digests differ"; exit 1; }
