# Installs the job script (QUEENS_JOB_SCRIPT, configured but for the program's path) into bin/,
# naming the program installed beside it: the prefix is known only as the install runs
# (cmake --install --prefix PREFIX).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# The script holds the path in single quotes.
string(REPLACE "'" "'\\''" QUEENS_CLUSTER_PROGRAM "${prefix}/bin/queens-cluster")
get_filename_component(folder "${QUEENS_JOB_SCRIPT}" DIRECTORY)
configure_file("${QUEENS_JOB_SCRIPT}" "${folder}/queens.sbatch" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/bin" TYPE PROGRAM FILES "${folder}/queens.sbatch")
