# km_each_target(<dir> <function>): calls <function>(<target>) for every
# target that <dir> and the folders below it define.
include_guard(GLOBAL)

function(km_each_target dir fn)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    cmake_language(CALL ${fn} ${_target})
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir ${_subdirs})
    km_each_target(${_subdir} ${fn})
  endforeach()
endfunction()
