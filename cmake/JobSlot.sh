#!/usr/bin/env bash
# Runs one compile or link of the host build.
#
# scripts/run-tests.sh builds several build folders at once and shares JOBS
# job slots among them: a pipe (named by PLATFORMINFO_JOB_SLOTS) holding one
# byte per free slot. Here a command takes a byte before it starts, blocking
# while every slot is taken, and puts it back when it ends, so all the
# builds together run at most JOBS commands. Without that pipe (any other
# build) the command just runs.
if [ -z "${PLATFORMINFO_JOB_SLOTS:-}" ] || [ ! -p "$PLATFORMINFO_JOB_SLOTS" ]; then
  exec "$@"
fi
exec 9<>"$PLATFORMINFO_JOB_SLOTS"
slot=""
IFS= read -r -N 1 -u 9 slot
"$@"
status=$?
printf '%s' "${slot:-+}" >&9
exit "$status"
