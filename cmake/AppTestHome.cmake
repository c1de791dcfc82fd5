# The application's user folders and its map folder lie in the check's work folder, so that a check
# writes nothing in the user's configuration or beside the program. Included after WORK is made.
set(ENV{XDG_CONFIG_HOME} "${WORK}/config")
set(ENV{XDG_DATA_HOME} "${WORK}/share")
file(WRITE "${WORK}/config/Teskaro/registry.ini" "[Application]\nMapPath=${WORK}/Maps/\n")
