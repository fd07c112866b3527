# The test of a tool the configure step did not find (km_missing_tool in
# KmPcHelpers.cmake): it fails, saying which package to install.
message(FATAL_ERROR "${KM_MISSING_TOOL}")
