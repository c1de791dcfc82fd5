# A feed server sends a whole capture at once and hangs up: the application following it
# (`--feed ... --quit-after 60`) decodes all it received before the run ends, so its summary is the
# headless tool's replay of the same capture, and the run ends well before its minute.
# -DPROGRAM=teskaro -DHEADLESS=teskaro-headless -DSERVER=feed-server -DLOG=<raw log> -DWORK=<a build folder>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/app" "${WORK}/headless")
include("${CMAKE_CURRENT_LIST_DIR}/AppTestHome.cmake")
# The server on a free port, told by its first line, serving one connection (the window's input
# would fetch the capture again when it reconnects); it is stopped however the run ends.
set(script [=[
"$1" --speed 0 --once "$2" > "$3/server.txt" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for i in $(seq 1 300); do grep -q Listening "$3/server.txt" && break; sleep 0.1; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$3/server.txt")
[ -n "$port" ] || { echo "no feed server" >&2; exit 3; }
"$4" --data "$3/app" --feed "127.0.0.1:$port" --quit-after 60 --summary
]=])
string(TIMESTAMP started "%s")
execute_process(COMMAND bash -c "${script}" feed-close "${SERVER}" "${LOG}" "${WORK}" "${PROGRAM}"
                OUTPUT_FILE "${WORK}/app.csv" ERROR_VARIABLE appErrors RESULT_VARIABLE appStatus TIMEOUT 120)
string(TIMESTAMP ended "%s")
math(EXPR seconds "${ended} - ${started}")
execute_process(COMMAND "${HEADLESS}" --data "${WORK}/headless" --replay "${LOG}" --summary
                OUTPUT_FILE "${WORK}/headless.csv" ERROR_VARIABLE headlessErrors RESULT_VARIABLE headlessStatus
                TIMEOUT 300)
file(READ "${WORK}/app.csv" app)
file(READ "${WORK}/headless.csv" headless)
if(NOT appStatus EQUAL 0 OR NOT headlessStatus EQUAL 0 OR NOT app STREQUAL headless OR app STREQUAL ""
   OR seconds GREATER 50)
  execute_process(COMMAND diff -u "${WORK}/headless.csv" "${WORK}/app.csv" OUTPUT_VARIABLE difference)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "teskaro --feed (exit ${appStatus}, ${seconds} s) of ${LOG} sent at once differs from "
                      "teskaro-headless --replay (exit ${headlessStatus})\n${appErrors}\n${headlessErrors}\n${difference}")
endif()
file(REMOVE_RECURSE "${WORK}")
