# The application of a check runs offscreen, and its runtime folder, its user folders and its map
# folder lie in the check's work folder, so that a check writes nothing in the user's configuration
# or beside the program. Included once WORK is made.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
file(MAKE_DIRECTORY "${WORK}/runtime")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{XDG_CONFIG_HOME} "${WORK}/config")
set(ENV{XDG_DATA_HOME} "${WORK}/share")
file(WRITE "${WORK}/config/Teskaro/registry.ini" "[Application]\nMapPath=${WORK}/Maps/\n")
