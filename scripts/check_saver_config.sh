#!/usr/bin/env bash
# Checks screensaver settings descriptions as the daemon's settings tool reads them:
# scripts/check_saver_config.sh FILE.xml... prints one line for each rule a file breaks
# and exits 1 if any does.
set -uo pipefail
# Each rule: what it demands | an XPath 1.0 expression true when the file keeps it.
rules=(
  "the root element must be <screensaver>|name(/*)='screensaver'"
  "the root element needs a name|string-length(/*/@name)>0"
  "the root element needs a _label|string-length(/*/@_label)>0"
  "it needs a <command> with an arg, and none without one|count(/*/command[@arg])>0 and count(/*/command[not(@arg)])=0"
  "each <number> needs % in its arg|count(//number[not(contains(@arg,'%'))])=0"
  "each <number> needs low <= default <= high|count(//number[not(number(@low)<=number(@default) and number(@default)<=number(@high))])=0"
)
# All rules in one evaluation: "true false ..." in the order above.
expression="concat(''"
for rule in "${rules[@]}"; do expression+=", ${rule#*|}, ' '"; done
expression+=")"

bad=0
for file in "$@"; do
  if ! verdicts=$(xmllint --nonet --xpath "$expression" "$file" 2>/dev/null); then
    echo "$file: not readable as XML (xmllint --noout says why)"
    bad=1
    continue
  fi
  read -r -a verdicts <<<"$verdicts"
  for i in "${!rules[@]}"; do
    if [ "${verdicts[$i]}" != true ]; then
      echo "$file: ${rules[$i]%%|*}"
      bad=1
    fi
  done
done
exit "$bad"
