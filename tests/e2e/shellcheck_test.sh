#!/usr/bin/env bash
# The project's shell scripts under shellcheck (with the checked-in
# .shellcheckrc, following the files they source): each script is a check
# of its own, and a finding fails it with shellcheck's report.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_require shellcheck
SOURCE=${TALMOREN_SOURCE:?set TALMOREN_SOURCE}
cd "$SOURCE" || exit 1

scripts=(tests/e2e/*.sh tests/browser/*.sh bench/*.sh tools/setup tools/web-libs tools/release-check tools/fresh-roots .ci/run)
for script in "${scripts[@]}"; do
  if [ ! -f "$script" ]; then
    e2e_fail "shellcheck: $script" "no such file"
  elif report=$(shellcheck -x "$script" 2>&1); then
    e2e_pass "shellcheck: $script"
  else
    mapfile -t lines < <(head -n 60 <<<"$report")
    e2e_fail "shellcheck: $script" "${lines[@]}"
  fi
done
e2e_finish
